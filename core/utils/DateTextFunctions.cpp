#include "core/utils/DateTextFunctions.h"
#include "core/utils/TextCounts.h"

#include "core/platform/FormatText.h"
#include "core/utils/LocalZone.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <vector>
#include <bit>
#include <cmath>
#include <memory>

namespace {


// ---- TextToDateFmt -----------------------------------------------------------

// The system's own reading of a date: the locale's short and long formats,
// then ISO 8601.
bool VariantToDate(const QString& text, TDateTime& value) {
    const QLocale locale = QLocale::system();
    for (const auto form : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(text, form);
        if (dt.isValid()) {
            value = TDateTime::FromQDateTime(dt);
            return true;
        }
        const QDate d = locale.toDate(text, form);
        if (d.isValid()) {
            value = TDateTime::FromQDate(d);
            return true;
        }
    }
    const QString t = text.trimmed();
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (iso.isValid()) {
        value = TDateTime::FromQDateTime(iso);
        return true;
    }
    const QDate isoDate = QDate::fromString(t, Qt::ISODate);
    if (isoDate.isValid()) {
        value = TDateTime::FromQDate(isoDate);
        return true;
    }
    return false;
}

// The next run of digits from `pos`, which then moves past the character
// after the run; -1 when there is none.
qint64 NextNumber(const QString& text, qsizetype& pos) {
    while (pos < text.size() && !(text[pos] >= u'0' && text[pos] <= u'9'))
        ++pos;
    if (pos >= text.size()) return -1;
    qint64 value = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Far too large for any date part; keeps the count from overflowing.
        value = std::min<qint64>(value * 10 + (text[pos].unicode() - u'0'), 1000000000);
        ++pos;
    }
    pos += 1;
    return value;
}

int FindMonthName(const QString& text, const QStringList& names) {
    for (int m = std::min<int>(12, int(names.size())); m >= 1; --m) {
        const QString& name = names[m - 1];
        if (!name.isEmpty() && text.contains(name, Qt::CaseSensitive)) return m;
    }
    return 0;
}

// Reads day, month and year in the order of the short date picture. Returns
// false, leaving `result` alone, when a part is missing or the date impossible.
bool ReadByHand(const QString& text, const TFormatSettings& format, TDateTime& result) {
    const QString picture = format.ShortDateFormat;
    // The picture language spells the month in either case ("dd/mm/yyyy" and "dd.MM.yyyy").
    const qsizetype dPos = picture.indexOf(u'd', 0, Qt::CaseInsensitive);
    const qsizetype mPos = picture.indexOf(u'm', 0, Qt::CaseInsensitive);
    const qsizetype yPos = picture.indexOf(u'y', 0, Qt::CaseInsensitive);
    qsizetype mCount = 0;
    if (mPos >= 0)
        while (mPos + mCount < picture.size() && picture[mPos + mCount].toLower() == u'm')
            ++mCount;

    qint64 day = 0, month = 0, year = 0;
    if (dPos < 0) day = 1;
    if (mPos < 0) month = 1;
    if (yPos < 0) year = 1900;
    struct TPart {
        qsizetype Pos;
        char Kind;
    };
    std::vector<TPart> parts;
    if (dPos >= 0) parts.push_back({dPos, 'd'});
    if (mPos >= 0) parts.push_back({mPos, 'm'});
    if (yPos >= 0) parts.push_back({yPos, 'y'});
    std::sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.Pos < b.Pos; });

    qsizetype pos = 0;
    for (const TPart& part : parts) {
        if (part.Kind == 'd') {
            day = NextNumber(text, pos);
            if (day <= 0) return false;
        } else if (part.Kind == 'm') {
            if (mCount == 3)
                month = FindMonthName(text, format.ShortMonthNames);
            else if (mCount >= 4)
                month = FindMonthName(text, format.LongMonthNames);
            else
                month = NextNumber(text, pos);
            if (month <= 0) return false;
        } else {
            const qint64 n = NextNumber(text, pos);
            if (n >= 100)
                year = n;
            else if (n < 0)
                year = 1900;
            else
                year = n <= format.TwoDigitYearCenturyWindow ? 2000 + n : 1900 + n;
        }
    }
    if (day > 31 || month > 12 || year > 9999) return false;
    TDateTime d;
    if (!TDateTime::TryEncodeDate(int(year), int(month), int(day), d)) return false;
    result = d;
    return true;
}

// ---- ParseISO8601DateTime ----------------------------------------------------

[[noreturn]] void Raise(const char* message, const QString& text) {
    throw EDateTimeException(Format(QString::fromLatin1(message), {text}));
}

bool IsDigit(const QString& s, qsizetype i) {
    return i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

// Up to `most` digits at `pos`; -1 when there is none.
qint64 Digits(const QString& s, qsizetype& pos, int most, int* count = nullptr) {
    qint64 v = 0;
    int n = 0;
    while (n < most && IsDigit(s, pos)) {
        v = v * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    if (count) *count = n;
    return n == 0 ? -1 : v;
}

// A field is read only when its first character lies before the last
// character of its part of the text.
bool Readable(const QString& part, qsizetype pos) {
    return pos < part.size() - 1;
}

} // namespace

TDateTime TextToDateFmt(const QString& text, TDateTime def, const TFormatSettings& format) {
    TDateTime result = def;
    if (text.isEmpty()) return result;
    // The strict reading and the comparison below use the caller's format,
    // so an import in another order is not read in the program's. Nothing
    // here raises: an unreadable text keeps what was read so far.
    if (!text.contains(format.TimeSeparator)) {
        TDateTime v;
        if (TryStrToDate(text, v, format))
            result = v;
        else if (VariantToDate(text, v))
            result = v.Value() > 100000 ? TDateTime() : v;
    }
    if (!result.IsEmpty() && DateToStr(result, format) == text) return result;
    ReadByHand(text, format, result);
    return result;
}

TDateTime TextToDate(const QString& text, TDateTime def) {
    return TextToDateFmt(text, def, *FormatSettings());
}

TDateTime ParseISO8601DateTime(const QString& text, bool returnUTC) {
    const qsizetype t = text.indexOf(u'T');
    QString date = t < 0 ? text : text.left(t);
    const QString time = t < 0 ? QString() : text.mid(t + 1);

    // Date.
    if (date.startsWith(u'-')) date.remove(0, 1);
    if (date.size() < 4) Raise(SInvalidDateString, text);
    qsizetype p = 0;
    const qint64 year = Digits(date, p, 4);
    if (year < 0) Raise(SInvalidDateString, text);
    const bool dashed = date.contains(u'-');
    qint64 dateField[2] = {0, 0};
    for (qint64& field : dateField) {
        if (!Readable(date, p)) break;
        if (dashed) {
            if (date[p] != u'-') Raise(SInvalidDateString, text);
            ++p;
        }
        field = Digits(date, p, 2);
        if (field < 0) Raise(SInvalidDateString, text);
    }

    // Time.
    qint64 hour = 0, minute = 0, second = 0, msec = 0;
    qint64 offset = 0; // minutes
    if (!time.isEmpty()) {
        p = 0;
        hour = Digits(time, p, 2);
        if (hour < 0) Raise(SInvalidTimeString, text);
        const bool colons = time.contains(u':');
        auto sign = [&](qsizetype i) { return i < time.size() && (time[i] == u'+' || time[i] == u'-'); };
        bool ended = false;
        // Minutes: needed unless the text ends here.
        if (Readable(time, p)) {
            if (sign(p)) Raise(SInvalidTimeString, text);
            if (colons) {
                if (time[p] != u':') Raise(SInvalidTimeString, text);
                ++p;
            }
            minute = Digits(time, p, 2);
            if (minute < 0) Raise(SInvalidTimeString, text);
        } else {
            ended = true;
        }
        // Seconds: optional.
        if (!ended && Readable(time, p) && !sign(p)) {
            if (colons && time[p] == u':') {
                ++p;
                second = Digits(time, p, 2);
                if (second < 0) Raise(SInvalidTimeString, text);
            } else if (!colons && IsDigit(time, p)) {
                second = Digits(time, p, 2);
            }
        }
        // Fraction of a second, rounded to milliseconds.
        if (!ended && Readable(time, p) && time[p] == u'.') {
            ++p;
            int count = 0;
            const qint64 digits = Digits(time, p, 18, &count);
            if (digits > 0) msec = std::llround(double(digits) / std::pow(10.0, count - 3));
        }
        // Offset.
        if (sign(p)) {
            const int s = time[p] == u'-' ? -1 : 1;
            ++p;
            if (!IsDigit(time, p)) Raise(SInvalidTimeString, text);
            const qint64 oh = Digits(time, p, 2);
            if (oh < 0) Raise(SInvalidTimeOffsetString, text);
            qint64 om = 0;
            if (Readable(time, p)) {
                if (time[p] != u':') Raise(SInvalidTimeOffsetString, text);
                ++p;
                om = std::max<qint64>(0, Digits(time, p, 2));
            }
            offset = s * (oh * 60 + om);
        }
    }

    // 24:00 is midnight of the next day and second 60 the next minute's 0.
    if (hour > 24 || minute > 59 || second > 60)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    const TDateTime day = TDateTime::EncodeDate(int(year), int(dateField[0]), int(dateField[1]));
    const qint64 wall = day.ToEpochMSecs() + ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    const qint64 utc = wall - offset * 60000;
    if (returnUTC) return TDateTime::FromEpochMSecs(utc);
    // The local offset in force at the instant itself, not at the text's wall time.
    const qint64 local = TLocalZone::ForThread().OffsetAtUTC(utc) / 60;
    if (std::llabs(offset - local) >= 24 * 60)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return TDateTime::FromEpochMSecs(utc + local * 60000);
}

TDateTime UTCToLocalTime(TDateTime utc) {
    if (utc.IsEmpty()) return utc;
    TLocalZone& zone = TLocalZone::ForThread();
    if (utc.Value() >= 1 && utc.Value() < 3000000) {
        // ToEpochMSecs for the common case, rounding by a cast: the
        // conversion is on hot paths.
        const double x = (utc.Value() - double(TDateTime::UnixEpochDays)) * TDateTime::MSecsPerDay;
        const qint64 ms = static_cast<qint64>(x >= 0 ? x + 0.5 : x - 0.5);
        return TDateTime(utc.Value() + zone.CachedOffsetAtUTC(ms) / 86400.0);
    }
    return ShiftBySeconds(utc, zone.CachedOffsetAtUTC(utc.ToEpochMSecs()));
}

TDateTime TruncToTenSeconds(TDateTime t) {
    const qint64 ms = t.ToEpochMSecs();
    const qint64 rest = ((ms % 10000) + 10000) % 10000;
    return TDateTime::FromEpochMSecs(ms - rest);
}

bool HasSecondsFlag(TDateTime t) {
    int h, n, s, ms;
    t.DecodeTime(h, n, s, ms);
    return s % 10 == 1;
}

namespace {
// ISO weekday (1 Monday) of a day serial; day 0 was a Saturday.
int ISOWeekday(qint64 day) {
    return int(((day + 5) % 7 + 7) % 7) + 1;
}
bool InMask(int mask, qint64 day) {
    return (mask >> (ISOWeekday(day) - 1)) & 1;
}
} // namespace

bool DayInWeekMask(int mask, TDateTime d) {
    return InMask(mask, qint64(d.DatePart().Value()));
}

int WorkDayOffset(int mask, TDateTime d, int count) {
    mask &= 0x7F;
    if (mask == 0) return 0;
    const int perWeek = std::popcount(unsigned(mask));
    const qint64 start = qint64(d.DatePart().Value());
    qint64 offset = 0;
    if (count < 0) {
        // Whole weeks hold perWeek mask days each; the rest is at most a week.
        const qint64 wanted = -qint64(count);
        const qint64 weeks = (wanted - 1) / perWeek;
        qint64 left = wanted - weeks * perWeek;
        offset = -7 * weeks;
        while (left > 0) {
            --offset;
            if (InMask(mask, start + offset)) --left;
        }
    } else {
        while (!InMask(mask, start + offset))
            ++offset;
        if (count > 0) {
            const qint64 weeks = (qint64(count) - 1) / perWeek;
            qint64 left = count - weeks * perWeek;
            offset += 7 * weeks;
            while (left > 0) {
                ++offset;
                if (InMask(mask, start + offset)) --left;
            }
        }
    }
    return int(std::clamp<qint64>(offset, INT_MIN, INT_MAX));
}

int RepeatIconIndex(double a, double b) {
    if (a == -1) a = 0;
    return a == std::trunc(b) ? 42 : 35;
}

namespace {

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// A collator with case folding and, where the collation library offers it,
// numeric digit runs. Qt without ICU, and ICU for the C locale, ignore
// numeric mode; then digit runs are compared here.
struct TNaturalCollator {
    QCollator Text;
    bool Numeric = false;

    explicit TNaturalCollator(const QLocale& locale) : Text(locale) {
        Text.setCaseSensitivity(Qt::CaseInsensitive);
        QCollator probe(locale);
        probe.setCaseSensitivity(Qt::CaseInsensitive);
        probe.setNumericMode(true);
        Numeric = probe.compare(QStringLiteral("a2"), QStringLiteral("a10")) < 0 &&
                  probe.compare(QStringLiteral("a"), QStringLiteral("A")) == 0;
        if (Numeric) Text.setNumericMode(true);
    }

    int Compare(const QString& a, const QString& b) const {
        if (Numeric) return Sign(Text.compare(a, b));
        auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (isDigit(a[i]) && isDigit(b[j])) {
                qsizetype ei = i, ej = j;
                while (ei < a.size() && isDigit(a[ei]))
                    ++ei;
                while (ej < b.size() && isDigit(b[ej]))
                    ++ej;
                // Leading zeros do not change a number.
                qsizetype si = i, sj = j;
                while (si < ei - 1 && a[si] == u'0')
                    ++si;
                while (sj < ej - 1 && b[sj] == u'0')
                    ++sj;
                if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
                const int r = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
                if (r != 0) return Sign(r);
                i = ei;
                j = ej;
                continue;
            }
            qsizetype ei = i, ej = j;
            while (ei < a.size() && !isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && !isDigit(b[ej]))
                ++ej;
            const int r = Text.compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
            if (r != 0) return Sign(r);
            i = ei;
            j = ej;
        }
        if (i < a.size()) return 1;
        if (j < b.size()) return -1;
        return 0;
    }
};

} // namespace

int CompareTextNatural(const QString& a, const QString& b) {
    // Collators are not shared between threads; each thread keeps one for
    // the system locale.
    thread_local const TNaturalCollator collator(QLocale::system());
    return collator.Compare(a, b);
}

int CompareTextNatural(const QString& a, const QString& b, const QLocale& locale) {
    return TNaturalCollator(locale).Compare(a, b);
}

int WordCount(const QString& text) {
    int count = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool blank = c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == QChar(0x00A0);
        if (!blank && !inWord) ++count;
        inWord = !blank;
    }
    return count;
}

void CharCount(const QString& text, int& all, int& noSpaces) {
    all = 0;
    noSpaces = 0;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n') continue;
        ++all;
        if (c != u'\t' && c != u' ') ++noSpaces;
    }
}

bool ContainsEmoji(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if ((cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
            (cp >= 0x1F1E6 && cp <= 0x1F1FF) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
            (cp >= 0x1F680 && cp <= 0x1F6FF) || (cp >= 0x1F900 && cp <= 0x1F9FF))
            return true;
    }
    return false;
}

QString ShortenTagText(const QString& text) {
    if (text.size() <= 18) return text;
    // Never half of a surrogate pair: an emoji at the cut goes whole.
    qsizetype n = 15;
    if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate()) --n;
    return text.left(n) + QStringLiteral("...");
}

namespace {
// Whether a logical line is a quoted-printable property: its name and
// parameters (up to the first ":") name the encoding.
bool UnfoldQuotedPrintable(const QString& line) {
    const qsizetype colon = line.indexOf(u':');
    return QStringView(line).left(colon < 0 ? line.size() : colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}
} // namespace

void UnfoldLines(QStringList& lines) {
    UnfoldLines(lines, false);
}

void UnfoldLines(QStringList& lines, bool softBreaksOnlyQuotedPrintable) {
    // Built anew in one pass: removing continuation lines from the middle
    // would cost the rest of the list each time.
    QStringList out;
    out.reserve(lines.size());
    // Whether the last physical line of each logical one ends in "=".
    std::vector<bool> soft;
    soft.reserve(lines.size());
    auto continues = [](const QString& Line) { return Line.startsWith(u' ') || Line.startsWith(u'\t'); };
    for (qsizetype i = 0; i < lines.size();) {
        const QString& line = lines[i];
        // The continuation lines after it, joined in a string made to size once.
        qsizetype end = i + 1, size = line.size();
        for (; end < lines.size() && continues(lines[end]); ++end)
            size += lines[end].size() - 1;
        if (end == i + 1) {
            out << line;
        } else {
            QString joined;
            joined.reserve(size);
            joined += line;
            for (qsizetype k = i + 1; k < end; ++k)
                joined += QStringView(lines[k]).mid(1);
            out << std::move(joined);
        }
        soft.push_back(lines[end - 1].endsWith(u'='));
        i = end;
    }
    // A quoted-printable soft break: the next logical line (with its own
    // soft breaks joined) is appended. It stays as well: a Base64 value
    // ending in "=" must not swallow the line after it.
    // A line joined by a soft break belongs to the property before it.
    std::vector<bool> joins(soft);
    if (softBreaksOnlyQuotedPrintable)
        for (qsizetype i = 0; i < out.size(); ++i)
            joins[i] = soft[i] && (UnfoldQuotedPrintable(out[i]) || (i > 0 && joins[i - 1]));
    for (qsizetype i = out.size() - 2; i >= 0; --i)
        if (joins[i]) {
            out[i].chop(1);
            out[i] += out[i + 1];
        }
    lines = std::move(out);
}

void UnfoldLines(TStringList& lines) {
    // One change for the watchers, as the whole unfolding is one update.
    QStringList copy = lines.Lines();
    UnfoldLines(copy);
    if (copy != lines.Lines()) lines.Assign(copy);
}

bool IsBelowThird(qint64 a, qint64 b) {
    // In 128 bits: three times a 64-bit value does not fit in 64.
    return __int128(a) * 3 < __int128(b);
}
