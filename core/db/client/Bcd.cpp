/*
 * Converts decimal text to scaled integers and back, for TBcd and for the currency. Both text
 * parsers first take the text apart into sign, digits and power of ten, then scale those digits to
 * a number of places with a single rounding, in 128-bit integers so that an overflow is noticed
 * instead of wrapping. Doubles pass through text in both directions and so meet the same limits. A
 * parse that fails returns false and leaves the caller's value as it was.
 */
#include "core/db/client/Bcd.h"

#include "core/db/client/IBBase.h"
#include "core/platform/VexaError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
using UInt128 = unsigned __int128;

// A decimal text taken apart: value = ±Digits × 10^Exponent, Digits without
// leading zeros (empty for zero).
struct TDecimalText {
    bool Negative = false;
    QByteArray Digits;
    int Exponent = 0;
};

// Needs a fresh `out`: digits are appended to it and the exponent is counted on from what it
// holds. "-012.50e1" gives Negative, Digits "1250" and Exponent -1, as two fractional digits make
// -2 and the written exponent adds 1.
bool ReadDecimalText(const QString& text, QChar separator, TDecimalText& out) {
    qsizetype i = 0, end = text.size();
    while (i < end && IsSQLBlank(text[i]))
        ++i;
    while (end > i && IsSQLBlank(text[end - 1]))
        --end;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) out.Negative = text[i++] == u'-';
    bool anyDigit = false, inFraction = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            // A leading zero is dropped but still counts as a decimal place below: "0.05" becomes
            // "5" with Exponent -2.
            if (!(out.Digits.isEmpty() && c == u'0')) out.Digits.append(char(c.unicode()));
            if (inFraction) --out.Exponent;
        } else if (c == separator && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
        if (i == end) return false;
        int exponent = 0;
        for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            // Stops growing at six digits, so a long exponent cannot overflow the int; the digits
            // after that are still consumed.
            if (exponent < 100000) exponent = exponent * 10 + (text[i].unicode() - u'0');
        }
        out.Exponent += negative ? -exponent : exponent;
    }
    return i == end;
}

// round(|digits| × 10^(Exponent + places)), half away from zero; false above limit.
bool ScaledMagnitude(const TDecimalText& d, int places, UInt128 limit, UInt128& result) {
    const qsizetype count = d.Digits.size();
    // "12.345" is 12345 with Exponent -3. For 4 places the shift is 1, so one zero is appended:
    // 123450. For 2 places it is -1, so four digits are kept and the dropped 5 rounds 1234 up to
    // 1235.
    const qint64 shift = qint64(d.Exponent) + places;
    // Digits kept in the integer, and the zeros appended to it.
    const qint64 kept = std::min<qint64>(count, count + shift);
    const qint64 zeros = std::max<qint64>(0, shift);
    // Every number of 38 digits fits 128 bits, so the loops below cannot wrap before they compare
    // with the limit.
    if (kept + zeros > 38) return false;
    UInt128 value = 0;
    for (qint64 k = 0; k < kept; ++k) {
        value = value * 10 + UInt128(d.Digits[k] - '0');
        if (value > limit) return false;
    }
    for (qint64 k = 0; k < zeros; ++k) {
        value *= 10;
        if (value > limit) return false;
    }
    // With kept at 0 the first digit alone decides: 0.00005 at 4 places becomes 0.0001. A negative
    // kept means a zero stands before the first digit, so the result stays 0.
    if (kept >= 0 && kept < count && d.Digits[kept] >= '5') ++value;
    // Rounding up can step just past the limit, hence a second comparison.
    if (value > limit) return false;
    result = value;
    return true;
}


QString DigitsOf(quint64 magnitude) {
    return QString::number(magnitude);
}

QString Unsigned(qint64 value) {
    return DigitsOf(value < 0 ? quint64(0) - quint64(value) : quint64(value));
}

// Registered once so that QVariant::toString and toDouble read a TBcd.
const bool ConvertersRegistered = [] {
    QMetaType::registerConverter<TBcd, QString>([](const TBcd& b) { return b.ToString(); });
    QMetaType::registerConverter<TBcd, double>([](const TBcd& b) { return b.ToDouble(); });
    return true;
}();
} // namespace

TBcd::TBcd(qint64 mantissa, int places) : FMantissa(mantissa), FPlaces(places) {
    if (mantissa > MaxMantissa || mantissa < -MaxMantissa || places < 0 || places > MaxDigits)
        throw EConvertError(
            QStringLiteral("%1 and %2 places do not fit a decimal of 18 digits").arg(mantissa).arg(places));
}

QString TBcd::ToString(QChar decimalSeparator) const {
    QString digits = Unsigned(FMantissa);
    // Pads until one digit stands before the separator: mantissa 5 with 2 places becomes "005",
    // then "0.05".
    if (digits.size() <= FPlaces) digits.prepend(QString(FPlaces - digits.size() + 1, u'0'));
    if (FPlaces > 0) digits.insert(digits.size() - FPlaces, decimalSeparator);
    if (FMantissa < 0) digits.prepend(u'-');
    return digits;
}

double TBcd::ToDouble() const {
    // Through the text so that the result is the double nearest the decimal.
    const QByteArray text = ToString(u'.').toLatin1();
    double value = 0;
    // from_chars ignores the locale and reads only a period, which is why the text is made with
    // one.
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

TBcd TBcd::Normalized() const {
    qint64 m = FMantissa;
    int p = FPlaces;
    while (p > 0 && m % 10 == 0) {
        m /= 10;
        --p;
    }
    return TBcd(m, p, Raw{});
}

bool TBcd::TryFromString(const QString& text, TBcd& value, QChar decimalSeparator) {
    TDecimalText d;
    if (!ReadDecimalText(text, decimalSeparator, d)) return false;
    // Starts with the places as written: "1.50" keeps 2, and "1.5e3" needs none and becomes 1500.
    int places = std::clamp(-d.Exponent, 0, MaxDigits);
    UInt128 magnitude = 0;
    // Too many digits: give up fractional places, rounding, until it fits.
    while (!ScaledMagnitude(d, places, UInt128(MaxMantissa), magnitude)) {
        if (places == 0) return false;
        // Each try scales the original digits again, so nothing is rounded twice:
        // 1234567890.1234567890 fails with 10 and 9 places and ends with 8, as
        // 1234567890.12345679.
        --places;
    }
    const qint64 m = qint64(magnitude);
    value = TBcd(d.Negative ? -m : m, places, Raw{});
    return true;
}

bool TBcd::TryFromDouble(double value, TBcd& result) {
    if (!std::isfinite(value)) return false;
    char buffer[64];
    // Fifteen digits hide the binary tail, so 0.1 arrives as exactly 0.1. A value too small for 18
    // places becomes zero, not a failure.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return TryFromString(QString::fromLatin1(buffer, r.ptr - buffer), result, u'.');
}

bool operator==(const TBcd& a, const TBcd& b) {
    const int places = std::max(a.FPlaces, b.FPlaces);
    // An 18-digit mantissa times up to 10^18 needs 36 digits, more than 64 bits hold.
    const __int128 x = __int128(a.FMantissa) * PowersOfTen[places - a.FPlaces];
    const __int128 y = __int128(b.FMantissa) * PowersOfTen[places - b.FPlaces];
    return x == y;
}

QString CurrToStr(TCurrency value, QChar decimalSeparator) {
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString text = DigitsOf(magnitude / 10000);
    quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        // The width shrinks with each zero removed, so inner zeros survive: 10500 has the fraction
        // 500, which becomes 5 with width 2, giving "1.05".
        int width = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        text += decimalSeparator + QString::number(fraction).rightJustified(width, u'0');
    }
    if (value < 0) text.prepend(u'-');
    return text;
}

bool TryStrToCurr(const QString& text, TCurrency& value, QChar decimalSeparator) {
    TDecimalText d;
    if (!ReadDecimalText(text, decimalSeparator, d)) return false;
    // The negative side reaches one unit further, down to -922337203685477.5808.
    const UInt128 limit = d.Negative ? UInt128(std::numeric_limits<qint64>::max()) + 1
                                     : UInt128(std::numeric_limits<qint64>::max());
    UInt128 magnitude = 0;
    if (!ScaledMagnitude(d, 4, limit, magnitude)) return false;
    value = d.Negative ? qint64(quint64(0) - quint64(magnitude)) : qint64(magnitude);
    return true;
}
