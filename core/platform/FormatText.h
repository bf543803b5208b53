#pragma once
// printf-style formatting of messages and language texts in the directive
// language the program's texts are written in:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d (precision = least digits), u, x (upper-case hex), e, f,
// g, n (fixed with thousand separators), s (precision = most characters) and
// "%%". "*" for width or precision takes the next argument; "%1:s" takes
// argument 1 (counted from 0) and the following directives go on from there.
// A text with a faulty directive or too few arguments never raises: messages
// are formatted on error paths and language files come from translators, so
// a missing argument formats as empty (0 for numbers) and an unknown
// directive stays as written.

#include <QChar>
#include <QString>
#include <concepts>
#include <initializer_list>
#include <type_traits>

class TFormatArg {
public:
    enum TKind { akInteger, akUnsigned, akFloat, akText };

    template <std::integral T> TFormatArg(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            FKind = akInteger;
            FInteger = value ? 1 : 0;
        } else if constexpr (std::is_signed_v<T>) {
            FKind = akInteger;
            FInteger = value;
            FWide = sizeof(T) > 4;
        } else {
            FKind = akUnsigned;
            FUnsigned = value;
            FWide = sizeof(T) > 4;
        }
    }
    template <std::floating_point T>
    TFormatArg(T value) : FKind(akFloat), FFloat(static_cast<double>(value)) {}
    TFormatArg(const QString& value) : FKind(akText), FText(value) {}
    TFormatArg(QStringView value) : FKind(akText), FText(value.toString()) {}
    TFormatArg(QLatin1String value) : FKind(akText), FText(value) {}
    TFormatArg(const char* value) : FKind(akText), FText(QString::fromUtf8(value)) {}
    TFormatArg(QChar value) : FKind(akText), FText(value) {}

    TKind Kind() const { return FKind; }
    // 64-bit integers print their hex digits over 64 bits, the others over 32.
    bool Wide() const { return FWide; }
    qint64 AsInteger() const;
    quint64 AsUnsigned() const;
    double AsFloat() const;
    QString AsText() const;

private:
    TKind FKind = akInteger;
    bool FWide = false;
    qint64 FInteger = 0;
    quint64 FUnsigned = 0;
    double FFloat = 0;
    QString FText;
};

QString Format(const QString& format, std::initializer_list<TFormatArg> args);
// The database client's name for the same formatter.
inline QString FormatText(const QString& format, std::initializer_list<TFormatArg> args) {
    return Format(format, args);
}

// The separators %f, %n, %e and %g write; the program's format settings set
// them ("." and "," until then).
void SetFormatSeparators(QChar decimalSeparator, QChar thousandSeparator);
QChar FormatDecimalSeparator();
QChar FormatThousandSeparator();

// The fixed-point text of a value with `decimals` decimals, halves rounded
// away from zero, with the given separators (thousands left out when null).
QString FormatFixed(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator = QChar());
// The shortest text of a value with at most `precision` significant digits:
// fixed-point from 0.00001 up to `precision` integer digits, otherwise
// scientific with an exponent as short as it can be ("1E20", "1.5E-6").
QString FormatGeneral(double value, int precision, QChar decimalSeparator);
