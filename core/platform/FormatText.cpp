/*
 * Expands percent directives into text, walking the format string once and copying everything else
 * through. Format parses each directive's index, alignment, width and precision, draws arguments
 * through a shared cursor and hands the result to Directive, which picks the conversion by type;
 * Format then applies the width. Conversions read arguments through the TFormatArg accessors,
 * which convert between kinds instead of failing. FormatFixed and FormatGeneral take their
 * separators as parameters, while directives use the two process-wide atomics that
 * SetFormatSeparators replaces.
 */
#include "core/platform/FormatText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::atomic<char16_t> DecimalSep{u'.'};
std::atomic<char16_t> ThousandSep{u','};

// The value's digits rounded to `significant` digits and its decimal
// exponent (value = d.ddd x 10^exponent); trailing zeros kept.
void Digits(double value, int significant, QByteArray& digits, int& exponent) {
    char buf[64];
    // Only digits are kept, so whatever decimal mark the C locale makes snprintf write is dropped.
    // The exponent is read after rounding: 9.99 at two digits is written 1.0e+01, giving digits 10
    // and exponent 1. The value must be finite, or no digits come out, so callers screen NaN and
    // infinities first.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    digits.clear();
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.append(*p);
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

QString NonFinite(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// "d.ddddE+ddd" with `significant` digits and at least `expDigits` exponent
// digits; the exponent's sign only when negative unless forceSign.
QString Scientific(double value, int significant, int expDigits, bool forceSign, bool trimZeros, QChar dec) {
    QByteArray digits;
    int exponent = 0;
    Digits(value, significant, digits, exponent);
    if (trimZeros)
        while (digits.size() > 1 && digits.endsWith('0'))
            digits.chop(1);
    QString out;
    if (value < 0) out += u'-';
    out += QChar(digits[0]);
    if (digits.size() > 1) {
        out += dec;
        out += QString::fromLatin1(digits.mid(1));
    }
    out += u'E';
    if (exponent < 0)
        out += u'-';
    else if (forceSign)
        out += u'+';
    out += QString::number(std::abs(exponent)).rightJustified(expDigits, u'0');
    return out;
}

// Expects digits without a sign: a minus would count as a character and -123 would become -,123. A
// separator goes in wherever a multiple of three digits is left, so 1234567 becomes 1,234,567.
QString Grouped(const QString& integerDigits, QChar thousandSep) {
    if (thousandSep.isNull() || integerDigits.size() <= 3) return integerDigits;
    QString out;
    const qsizetype n = integerDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += thousandSep;
        out += integerDigits[i];
    }
    return out;
}

// One parsed directive.
struct TDirective {
    bool LeftAlign = false;
    // -1 means not given, which differs from 0: %f then writes two decimals, %.0f none.
    int Width = -1;
    int Precision = -1;
    QChar Type;
};

// Returns the text without width padding. A missing argument still leaves known true and yields an
// empty text, so Format can tell it from an unknown type letter.
QString Directive(const TDirective& dir, const TFormatArg* arg, bool& known) {
    known = true;
    const QChar dec = QChar(DecimalSep.load(std::memory_order_relaxed));
    const QChar thousand = QChar(ThousandSep.load(std::memory_order_relaxed));
    const TFormatArg none{QString()};
    const TFormatArg& a = arg ? *arg : none;
    switch (dir.Type.toLower().unicode()) {
    case u'd': {
        if (!arg) return QString();
        const qint64 n = a.Kind() == TFormatArg::akUnsigned ? qint64(a.AsUnsigned()) : a.AsInteger();
        // Negating as unsigned gives the right magnitude even for the smallest qint64, where
        // signed negation would overflow. The minus is added after the zero padding, so -5 with
        // precision 3 gives -005.
        QString digits = QString::number(n < 0 ? -quint64(n) : quint64(n));
        if (dir.Precision > digits.size()) digits = digits.rightJustified(dir.Precision, u'0');
        return n < 0 ? u'-' + digits : digits;
    }
    case u'u': {
        if (!arg) return QString();
        quint64 n = a.AsUnsigned();
        // A narrow signed argument is cut to 32 bits, so an int of -1 prints 4294967295 and not
        // 18446744073709551615.
        if (a.Kind() == TFormatArg::akInteger && !a.Wide()) n = quint32(a.AsInteger());
        QString digits = QString::number(n);
        if (dir.Precision > digits.size()) digits = digits.rightJustified(dir.Precision, u'0');
        return digits;
    }
    case u'x': {
        if (!arg) return QString();
        quint64 n = a.AsUnsigned();
        // Floats and texts are never marked wide but were converted through 64 bits, so they keep
        // all of them; an int of -1 gives FFFFFFFF.
        if (!a.Wide() && a.Kind() != TFormatArg::akFloat && a.Kind() != TFormatArg::akText) n = quint32(n);
        QString digits = QString::number(n, 16).toUpper();
        if (dir.Precision > digits.size()) digits = digits.rightJustified(dir.Precision, u'0');
        return digits;
    }
    case u'f':
        if (!arg) return QString();
        return FormatFixed(a.AsFloat(), dir.Precision < 0 ? 2 : dir.Precision, dec);
    case u'n':
        if (!arg) return QString();
        return FormatFixed(a.AsFloat(), dir.Precision < 0 ? 2 : dir.Precision, dec, thousand);
    case u'e': {
        if (!arg) return QString();
        const double v = a.AsFloat();
        if (!std::isfinite(v)) return NonFinite(v);
        // Precision counts all significant digits here, not decimals: %.3e of 1500 gives
        // 1.50E+003. The cap of 18 also keeps the text within the buffer in Digits.
        const int p = dir.Precision < 1 ? 15 : qMin(dir.Precision, 18);
        return Scientific(v, p, 3, true, false, dec);
    }
    case u'g':
        if (!arg) return QString();
        return FormatGeneral(a.AsFloat(), dir.Precision < 1 ? 15 : qMin(dir.Precision, 18), dec);
    case u's': {
        QString s = a.AsText();
        if (dir.Precision >= 0 && s.size() > dir.Precision) s.truncate(dir.Precision);
        return s;
    }
    default:
        known = false;
        return QString();
    }
}

} // namespace

qint64 TFormatArg::AsInteger() const {
    switch (FKind) {
    case akInteger:
        return FInteger;
    case akUnsigned:
        return qint64(FUnsigned);
    case akFloat:
        // The fraction is dropped toward zero, so -2.7 gives -2; NaN and infinities give 0 because
        // casting them is undefined.
        return std::isfinite(FFloat) ? qint64(std::trunc(FFloat)) : 0;
    case akText:
        return FText.trimmed().toLongLong();
    }
    return 0;
}

quint64 TFormatArg::AsUnsigned() const {
    return FKind == akUnsigned ? FUnsigned : quint64(AsInteger());
}

double TFormatArg::AsFloat() const {
    switch (FKind) {
    case akInteger:
        return double(FInteger);
    case akUnsigned:
        return double(FUnsigned);
    case akFloat:
        return FFloat;
    case akText:
        // Reads the C locale's form, so a point is the decimal mark whatever separators are set;
        // text that doesn't parse gives 0.
        return FText.trimmed().toDouble();
    }
    return 0;
}

QString TFormatArg::AsText() const {
    switch (FKind) {
    case akInteger:
        return QString::number(FInteger);
    case akUnsigned:
        return QString::number(FUnsigned);
    case akFloat:
        return FormatGeneral(FFloat, 15, QChar(DecimalSep.load(std::memory_order_relaxed)));
    case akText:
        return FText;
    }
    return QString();
}

void SetFormatSeparators(QChar decimalSeparator, QChar thousandSeparator) {
    DecimalSep.store(decimalSeparator.unicode(), std::memory_order_relaxed);
    ThousandSep.store(thousandSeparator.unicode(), std::memory_order_relaxed);
}

QChar FormatDecimalSeparator() {
    return QChar(DecimalSep.load(std::memory_order_relaxed));
}
QChar FormatThousandSeparator() {
    return QChar(ThousandSep.load(std::memory_order_relaxed));
}

QString FormatFixed(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    decimals = qBound(0, decimals, 99);
    // Qt's fixed form rounds the exact binary value, halves away from zero.
    QString s = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = s.indexOf(u'.');
    QString integer = point < 0 ? s : s.left(point);
    const QString fraction = point < 0 ? QString() : s.mid(point + 1);
    QString out = Grouped(integer, thousandSeparator);
    if (!fraction.isEmpty()) out += decimalSeparator + fraction;
    // No "-0.0": the sign shows only when a digit is not zero.
    bool nonZero = false;
    for (QChar c : s)
        if (c.isDigit() && c != u'0') nonZero = true;
    return value < 0 && nonZero ? u'-' + out : out;
}

QString FormatGeneral(double value, int precision, QChar decimalSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return QStringLiteral("0");
    precision = qBound(1, precision, 18);
    QByteArray digits;
    int exponent = 0;
    Digits(value, precision, digits, exponent);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    // The exponent already reflects rounding: 999.9 at precision 3 has digit 1 and exponent 3, so
    // it becomes 1E3, while 0.00001 with exponent -5 still prints in fixed form.
    if (exponent < -5 || exponent >= precision)
        return Scientific(value, precision, 0, false, true, decimalSeparator);
    QString out;
    if (value < 0) out += u'-';
    if (exponent < 0) {
        out += u'0';
        out += decimalSeparator;
        out += QString(-exponent - 1, u'0');
        out += QString::fromLatin1(digits);
        return out;
    }
    // Trimmed zeros that belong to the integer part are put back: 1200 has digits 12 and exponent
    // 3, so two zeros follow.
    const QByteArray integer = digits.size() > exponent + 1
                                   ? digits.left(exponent + 1)
                                   : digits + QByteArray(exponent + 1 - digits.size(), '0');
    out += QString::fromLatin1(integer);
    if (digits.size() > exponent + 1) {
        out += decimalSeparator;
        out += QString::fromLatin1(digits.mid(exponent + 1));
    }
    return out;
}

QString Format(const QString& format, std::initializer_list<TFormatArg> args) {
    const std::vector<TFormatArg> list(args);
    size_t next = 0;
    // Past the end the cursor stays put and null is returned, which the callers turn into 0 or an
    // empty text.
    auto take = [&]() -> const TFormatArg* { return next < list.size() ? &list[next++] : nullptr; };
    auto number = [&](qsizetype& j, int& value) -> bool {
        if (j < format.size() && format[j] == u'*') {
            const TFormatArg* a = take();
            value = a ? int(std::clamp<qint64>(a->AsInteger(), 0, 4096)) : 0;
            ++j;
            return true;
        }
        if (j >= format.size() || !format[j].isDigit()) return false;
        qint64 v = 0;
        while (j < format.size() && format[j].isDigit()) {
            // Clamping at each step keeps long digit runs from overflowing and bounds the padding
            // a text can request.
            v = std::min<qint64>(v * 10 + format[j].digitValue(), 4096);
            ++j;
        }
        value = int(v);
        return true;
    };

    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        TDirective dir;
        qsizetype j = i + 1;
        // Saved before an index moves the cursor, so an unknown directive undoes both the index
        // and any * arguments.
        const size_t savedNext = next;
        int value = 0;
        // A leading number followed by ":" is the argument index.
        if (j < format.size() && format[j].isDigit()) {
            // Looks ahead without moving j, so digits not followed by a colon are read again as
            // the width.
            qsizetype k = j;
            while (k < format.size() && format[k].isDigit())
                ++k;
            if (k < format.size() && format[k] == u':') {
                next = size_t(format.mid(j, k - j).toULongLong());
                j = k + 1;
            }
        }
        if (j < format.size() && format[j] == u'-') {
            dir.LeftAlign = true;
            ++j;
        }
        if (number(j, value)) dir.Width = value;
        if (j < format.size() && format[j] == u'.') {
            ++j;
            // A point with no digits means precision 0, so %.s gives an empty text.
            dir.Precision = number(j, value) ? value : 0;
        }
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        dir.Type = format[j];
        const TFormatArg* arg = nullptr;
        // These letters must match the cases in Directive; one missing here would be formatted
        // with no argument.
        const bool consumes = QStringLiteral("duxfnegs").contains(dir.Type.toLower());
        if (consumes) arg = take();
        bool known = false;
        QString text = Directive(dir, arg, known);
        if (!known) {
            // Not ours: keep the text as written and give back what it took.
            next = savedNext;
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Width only pads, never cuts, and also applies to a missing argument: %5s then gives five
        // spaces.
        if (dir.Width > text.size())
            text = dir.LeftAlign ? text.leftJustified(dir.Width) : text.rightJustified(dir.Width);
        out += text;
        i = j;
    }
    return out;
}
