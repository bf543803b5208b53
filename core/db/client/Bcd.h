#pragma once
// Exact decimals of the value conversions: TBcd, an 18-digit mantissa with a
// count of decimal places, and the currency, a 64-bit count of
// ten-thousandths. Both are plain values; neither goes through a double
// unless asked to.

#include <QChar>
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <array>

// Fixed point with four decimals: 1.5 is 15000.
using TCurrency = qint64;

// 10^0 … 10^18, the powers an 18-digit mantissa or a scale needs.
constexpr std::array<qint64, 19> PowersOfTen = [] {
    std::array<qint64, 19> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

class TBcd {
public:
    static constexpr int MaxDigits = 18;
    static constexpr qint64 MaxMantissa = 999'999'999'999'999'999;

    constexpr TBcd() = default;
    // EConvertError when the mantissa has more than 18 digits or places is
    // outside 0 to 18.
    TBcd(qint64 mantissa, int places = 0);

    // The value is Mantissa() / 10^Places().
    qint64 Mantissa() const { return FMantissa; }
    int Places() const { return FPlaces; }
    bool IsNegative() const { return FMantissa < 0; }

    // Every place written out: 1.50 stays "1.50".
    QString ToString(QChar decimalSeparator = u'.') const;
    double ToDouble() const;
    // The same value without trailing fractional zeros.
    TBcd Normalized() const;

    // Blanks around, a sign, digits with one separator, an exponent ("1.5e3").
    // Fractional digits beyond what 18 digits hold are rounded half away from
    // zero; an integer part over 18 digits fails.
    static bool TryFromString(const QString& text, TBcd& value, QChar decimalSeparator = u'.');
    // The shortest form of up to 15 significant digits; fails for NaN, infinity
    // and magnitudes over 18 digits.
    static bool TryFromDouble(double value, TBcd& result);

    // Equal values compare equal whatever their places (1.5 == 1.50).
    friend bool operator==(const TBcd& a, const TBcd& b);

private:
    // Unchecked; callers keep the limits.
    struct Raw {};
    constexpr TBcd(qint64 mantissa, int places, Raw) : FMantissa(mantissa), FPlaces(places) {}

    qint64 FMantissa = 0;
    int FPlaces = 0;
};

Q_DECLARE_METATYPE(TBcd)

// No trailing fractional zeros: 15000 is "1.5", 20000 is "2".
QString CurrToStr(TCurrency value, QChar decimalSeparator = u'.');
// Rounds digits beyond the fourth decimal half away from zero; fails outside
// the 64-bit range.
bool TryStrToCurr(const QString& text, TCurrency& value, QChar decimalSeparator = u'.');
