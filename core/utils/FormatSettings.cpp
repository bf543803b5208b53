/*
 * Keeps the program's date, time and number formats as one shared, read-only snapshot and converts
 * values to text and back by such settings. FromLocale translates Qt's locale patterns into the
 * picture language used here and supplies the first snapshot, which SetFormatSettings can replace.
 * Writing runs from FormatDateTime into the recursive FormatInto. Reading runs a TScanner over the
 * text through ScanDate and ScanTime; the Try functions add the check that nothing is left over,
 * and the StrTo functions turn their failure into an exception.
 */
#include "core/utils/FormatSettings.h"

#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"

#include <QDate>
#include <atomic>
#include <cmath>

namespace {

// ---- settings snapshot -----------------------------------------------------

std::atomic<std::shared_ptr<const TFormatSettings>>& Current() {
    // Built from the system locale on first use; C++ runs this initialisation once even when
    // threads race for it. SetFormatSettings also passes through here before it stores, so the
    // locale's separators cannot overwrite ones set later.
    static std::atomic<std::shared_ptr<const TFormatSettings>> current = [] {
        auto fs = std::make_shared<const TFormatSettings>(TFormatSettings::FromLocale(QLocale::system()));
        SetFormatSeparators(fs->DecimalSeparator, fs->ThousandSeparator);
        return fs;
    }();
    return current;
}

// -1: not set, the locale's first day.
std::atomic<int> FirstDayValue{-1};

// ---- Qt locale formats to the picture language -----------------------------

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Compares exactly, so a change of case ends the run; WithoutYear passes a lower-cased copy for
// that reason.
qsizetype RunLength(const QString& s, qsizetype i, QChar c) {
    qsizetype j = i;
    while (j < s.size() && s[j] == c)
        ++j;
    return j - i;
}

// The first separator of a Qt format outside quotes: neither a letter nor a
// blank; `fallback` when it has none.
QChar FirstSeparator(const QString& f, QChar fallback) {
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace()) return c;
    }
    return fallback;
}

void AppendLiteral(QString& out, QChar c) {
    // Quoted parts of a picture have no escape, so an apostrophe goes between double quotes and
    // any other character between apostrophes. Neighbouring parts need no merging: FormatInto
    // reads 'd''e' as two parts and writes de.
    if (c == u'\'')
        out += QStringLiteral("\"'\"");
    else {
        out += u'\'';
        out += c;
        out += u'\'';
    }
}

// Rewrites a Qt date or time format in the picture language. `separator`
// (a date or time separator) becomes `marker` ("/" or ":"); letters and
// marker characters that Qt shows literally are quoted.
QString FromQtFormat(const QString& f, QChar separator, QChar marker) {
    QString out;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'\'') {
            // '' is a quote; otherwise text up to the closing quote.
            if (i + 1 < f.size() && f[i + 1] == u'\'') {
                AppendLiteral(out, u'\'');
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            QString text;
            while (j < f.size()) {
                if (f[j] == u'\'') {
                    if (j + 1 < f.size() && f[j + 1] == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += f[j++];
            }
            for (QChar t : text)
                AppendLiteral(out, t);
            // Steps over the closing quote; if there is none, j is already the length and the loop
            // ends.
            i = j + 1;
            continue;
        }
        const qsizetype n = RunLength(f, i, c);
        switch (c.unicode()) {
        case u'd':
            // Capped at four, because five or more letters d insert a whole date format in the
            // picture language.
            out += QString(qMin<qsizetype>(n, 4), u'd');
            break;
        case u'M':
            out += QString(qMin<qsizetype>(n, 4), u'M');
            break;
        case u'y':
            out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            break;
        case u'h':
        case u'H':
            // Both letters become h, as the picture shows the 12-hour clock by its am/pm mark
            // alone (TwelveHour). With ":" as separator, h:mm AP becomes h:nn ampm.
            out += n >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            break;
        case u'm':
            // Minutes become n, which is never ambiguous, while m means the month unless it
            // follows an hour.
            out += n >= 2 ? QStringLiteral("nn") : QStringLiteral("n");
            break;
        case u's':
            out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
            break;
        case u'z':
            out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
            break;
        case u'A':
        case u'a': {
            // "AP", "ap", "A", "a": the locale's AM/PM texts.
            qsizetype len = 1;
            if (i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p')) len = 2;
            out += QStringLiteral("ampm");
            // Advances by the length of the mark, because the run length n does not include a P
            // behind the A.
            i += len;
            continue;
        }
        case u't':
            // The zone name is not part of the program's time formats.
            while (out.endsWith(u' '))
                out.chop(1);
            break;
        default:
            for (qsizetype k = 0; k < n; ++k) {
                // With "." as separator dd.MM.yyyy becomes dd/MM/yyyy. Letters, slashes and colons
                // that are plain text have to be quoted, or FormatInto would read them as fields
                // or separators.
                if (c == separator)
                    out += marker;
                else if (IsAsciiLetter(c) || c == u'/' || c == u':' || c == u'"')
                    AppendLiteral(out, c);
                else
                    out += c;
            }
        }
        i += n;
    }
    return out.trimmed();
}

// The short date picture without its year and the separator beside it.
QString WithoutYear(const QString& picture) {
    struct TRun {
        QString Text;
        bool Field;
    };
    // Fields and the text between them in order: dd/MM/yyyy gives dd, /, MM, / and yyyy.
    std::vector<TRun> runs;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i].toLower();
        if (c == u'd' || c == u'm' || c == u'y') {
            const qsizetype n = RunLength(picture.toLower(), i, c);
            runs.push_back({picture.mid(i, n), true});
            i += n;
        } else {
            qsizetype j = i;
            while (j < picture.size() && !QStringLiteral("dDmMyY").contains(picture[j]))
                ++j;
            runs.push_back({picture.mid(i, j - i), false});
            i = j;
        }
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        if (!runs[k].Field || runs[k].Text[0].toLower() != u'y') continue;
        // A year with another field behind it goes together with the text that follows it, so
        // yyyy/MM/dd gives MM/dd. A year at the end takes the text before it along, so dd/MM/yyyy
        // gives dd/MM.
        const bool fieldAfter = k + 2 < runs.size() && runs[k + 2].Field;
        if (fieldAfter) {
            runs.erase(runs.begin() + k, runs.begin() + k + 2);
        } else {
            const size_t from = k > 0 && !runs[k - 1].Field ? k - 1 : k;
            runs.erase(runs.begin() + from, runs.begin() + k + 1);
        }
        // The erase has shifted the runs, so the loop must not continue with the old index.
        break;
    }
    QString out;
    for (const TRun& r : runs)
        out += r.Text;
    return out.trimmed();
}

// ---- formatting ------------------------------------------------------------

QString Pad(int value, int width) {
    // Fills with zeros but never cuts: a number longer than width is written in full.
    return QString::number(value).rightJustified(width, u'0');
}

// Whether the picture asks for the 12-hour clock (am/pm, a/p or ampm outside quotes).
bool TwelveHour(const QString& picture) {
    // Null outside quotes, otherwise the character that closes the quoted part, so the other kind
    // of quote may stand inside it.
    QChar quote;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c.toLower() == u'a') {
            const QString rest = picture.mid(i, 5).toLower();
            if (rest.startsWith(QStringLiteral("am/pm")) || rest.startsWith(QStringLiteral("a/p")) ||
                rest.startsWith(QStringLiteral("ampm")))
                return true;
        }
    }
    return false;
}

// Appends to out, one run of equal letters at a time, upper and lower case alike. Pictures that
// name another format of fs are expanded by a nested call with depth one higher.
void FormatInto(QString& out, const QString& picture, TDateTime value, const TFormatSettings& fs, int depth) {
    // A picture that names itself through ddddd, t or c must not recurse forever.
    if (depth > 3) return;
    int year, month, day, hour, minute, second, msec;
    value.DecodeDate(year, month, day);
    value.DecodeTime(hour, minute, second, msec);
    // Settled before any output, since the hour usually stands ahead of the am/pm mark that
    // changes it.
    const bool twelve = TwelveHour(picture);
    // True from an hour field to the next field. It makes one or two letters m mean minutes: hh:mm
    // writes the minute, dd/mm the month.
    bool afterHour = false;

    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            const qsizetype close = picture.indexOf(c, i + 1);
            // A quote that is never closed runs to the end of the picture.
            const qsizetype end = close < 0 ? picture.size() : close;
            out += QStringView(picture).mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype n = 1;
        // Other characters are taken one by one, so that each slash or colon writes its own
        // separator.
        if (IsAsciiLetter(c))
            while (i + n < picture.size() && picture[i + n].toLower() == lc)
                ++n;
        switch (lc.unicode()) {
        case u'd': {
            // DayOfWeek counts from 1 for Sunday, while the name lists start with Sunday at index
            // 0. value() gives an empty string when a list is too short.
            const int dow = value.DayOfWeek() - 1;
            if (n == 1)
                out += QString::number(day);
            else if (n == 2)
                out += Pad(day, 2);
            else if (n == 3)
                out += fs.ShortDayNames.value(dow);
            else if (n == 4)
                out += fs.LongDayNames.value(dow);
            else if (n == 5)
                FormatInto(out, fs.ShortDateFormat, value, fs, depth + 1);
            else
                FormatInto(out, fs.LongDateFormat, value, fs, depth + 1);
            afterHour = false;
            break;
        }
        case u'm':
            if (afterHour && n <= 2)
                out += n == 1 ? QString::number(minute) : Pad(minute, 2);
            else if (n == 1)
                out += QString::number(month);
            else if (n == 2)
                out += Pad(month, 2);
            else if (n == 3)
                out += fs.ShortMonthNames.value(month - 1);
            else
                out += fs.LongMonthNames.value(month - 1);
            afterHour = false;
            break;
        case u'y':
            // One or two letters write the last two digits, more write at least four: 2031 becomes
            // 31 or 2031.
            out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
            afterHour = false;
            break;
        case u'h': {
            int h = hour;
            if (twelve) {
                // Hours 0 and 12 are both written as 12, and 13 becomes 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += n == 1 ? QString::number(h) : Pad(h, 2);
            afterHour = true;
            break;
        }
        case u'n':
            out += n == 1 ? QString::number(minute) : Pad(minute, 2);
            afterHour = false;
            break;
        case u's':
            out += n == 1 ? QString::number(second) : Pad(second, 2);
            afterHour = false;
            break;
        case u'z':
            out += n < 3 ? QString::number(msec) : Pad(msec, 3);
            // Consumes three letters at most; a longer run starts a new field, so zzzz writes zzz
            // and then z.
            if (n > 3) n = 3;
            afterHour = false;
            break;
        case u't':
            FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
            if (n > 2) n = 2;
            afterHour = false;
            break;
        case u'c':
            FormatInto(out, fs.ShortDateFormat, value, fs, depth + 1);
            // Midnight is not written: a value without a time part shows as a date alone.
            if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
                out += u' ';
                FormatInto(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
            n = 1;
            afterHour = false;
            break;
        case u'a': {
            // The marks am/pm and a/p are copied as spelled in the picture, so AM/PM writes
            // capitals; ampm takes the texts from fs. The choice rests on the 24-hour value, not
            // on the converted one.
            const QString rest = picture.mid(i, 5);
            const QString lower = rest.toLower();
            const bool pm = hour >= 12;
            if (lower.startsWith(QStringLiteral("am/pm"))) {
                out += pm ? rest.mid(3, 2) : rest.left(2);
                n = 5;
            } else if (lower.startsWith(QStringLiteral("a/p"))) {
                out += pm ? rest.mid(2, 1) : rest.left(1);
                n = 3;
            } else if (lower.startsWith(QStringLiteral("ampm"))) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                n = 4;
            } else {
                out += c;
                // Only this letter is consumed, so a mark that begins at the very next letter is
                // still recognised.
                n = 1;
                break;
            }
            afterHour = false;
            break;
        }
        case u'/':
            out += fs.DateSeparator;
            break;
        case u':':
            out += fs.TimeSeparator;
            break;
        default:
            // Neither plain text nor the separators reset afterHour; otherwise the colon in hh:mm
            // would turn the minutes into a month.
            out += QStringView(picture).mid(i, n);
        }
        i += n;
    }
}

// ---- reading ---------------------------------------------------------------

struct TScanner {
    // Held by reference, so the string must outlive the scanner.
    const QString& Text;
    qsizetype Pos = 0;

    void SkipBlanks() {
        while (Pos < Text.size() && Text[Pos].isSpace())
            ++Pos;
    }
    bool AtEnd() {
        SkipBlanks();
        return Pos >= Text.size();
    }
    bool Char(QChar c) {
        // Blanks may stand before any item, so "5 . 3" reads like "5.3". They stay skipped when
        // the character does not match.
        SkipBlanks();
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    // A run of at most 9 decimal digits.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (Pos < Text.size() && Text[Pos] >= u'0' && Text[Pos] <= u'9') {
            // Nine digits fit an int; a tenth makes the number fail instead of overflowing.
            if (digits == 9) return false;
            value = value * 10 + (Text[Pos].unicode() - u'0');
            ++digits;
            ++Pos;
        }
        return digits > 0;
    }
    bool Word(const QString& w) {
        SkipBlanks();
        // An empty word has to fail, or a locale without am/pm texts would match at every
        // position.
        if (w.isEmpty() || QStringView(Text).mid(Pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        Pos += w.size();
        return true;
    }
};

enum TDateOrder { doDMY, doMDY, doYMD };

// The first field letter of the picture decides the order for reading; a picture with none of the
// three counts as month first.
TDateOrder DateOrder(const QString& picture) {
    for (QChar c : picture) {
        const QChar l = c.toLower();
        if (l == u'd') return doDMY;
        if (l == u'm') return doMDY;
        if (l == u'y') return doYMD;
    }
    return doMDY;
}

int CurrentYear() {
    return QDate::currentDate().year();
}

// Picks the century so that the year falls in the hundred years starting at the current year minus
// the window. With 2030 and a window of 50 the start is 1980: 85 becomes 1985, while 79 would be
// 1979 and becomes 2079. A window of 0 or less means the current century.
int WindowYear(int year, const TFormatSettings& fs) {
    const int now = CurrentYear();
    if (fs.TwoDigitYearCenturyWindow <= 0) return now / 100 * 100 + year;
    const int base = now - fs.TwoDigitYearCenturyWindow;
    int y = base / 100 * 100 + year;
    if (y < base) y += 100;
    return y;
}

bool ScanDate(TScanner& s, TDateTime& value, const TFormatSettings& fs) {
    int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
    int count = 0;
    if (!s.Number(n[0], digits[0])) return false;
    count = 1;
    while (count < 3 && s.Char(fs.DateSeparator)) {
        if (!s.Number(n[count], digits[count])) {
            // One separator may end the date ("5.3.").
            break;
        }
        ++count;
    }
    // A lone number is no date, which lets TryStrToDateTime go on and read the text as a time.
    if (count < 2) return false;
    int year, month, day, yearDigits = 4;
    const TDateOrder order = DateOrder(fs.ShortDateFormat);
    // Two numbers are a day and month of the current year. The year-first order shares the
    // month-first branch, as its month also stands before the day.
    if (count == 2) {
        year = CurrentYear();
        if (order == doDMY) {
            day = n[0];
            month = n[1];
        } else {
            month = n[0];
            day = n[1];
        }
    } else if (order == doDMY) {
        day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
    } else if (order == doMDY) {
        month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
    } else {
        year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
    }
    // Counts the digits typed, not the value: 05 is moved into the window, 0005 stays the year 5.
    // The initial 4 exempts the current year filled in above.
    if (yearDigits <= 2) year = WindowYear(year, fs);
    return TDateTime::TryEncodeDate(year, month, day, value);
}

bool ScanAmPm(TScanner& s, const TFormatSettings& fs, int& ampm) {
    const qsizetype save = s.Pos;
    for (int k = 0; k < 2; ++k) {
        const QString& own = k == 0 ? fs.TimeAMString : fs.TimePMString;
        // The English marks are accepted beside those of the settings, in either case.
        if (s.Word(own) || s.Word(k == 0 ? QStringLiteral("AM") : QStringLiteral("PM"))) {
            ampm = k;
            return true;
        }
    }
    // Word skips blanks even when it fails, so the position is put back.
    s.Pos = save;
    return false;
}

bool ScanTime(TScanner& s, TDateTime& value, const TFormatSettings& fs) {
    int ampm = -1;
    // The mark may stand before the time or after it; the second attempt further down is made only
    // if this one found nothing.
    ScanAmPm(s, fs, ampm);
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!s.Number(hour, digits)) return false;
    bool haveMinutes = false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(minute, digits)) return false;
        haveMinutes = true;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(second, digits)) return false;
            const qsizetype save = s.Pos;
            if (s.Char(fs.DecimalSeparator) || s.Char(u'.')) {
                // Digits of a fraction of a second.
                int frac;
                if (!s.Number(frac, digits)) {
                    s.Pos = save;
                } else {
                    // Scaled by the number of digits: .5 is 500 ms and .05 is 50 ms. Rounding can
                    // reach 1000, as with .9996, and is held at 999 so that it does not carry into
                    // the seconds.
                    double f = frac / std::pow(10.0, digits);
                    msec = int(std::lround(f * 1000));
                    if (msec > 999) msec = 999;
                }
            }
        }
    }
    if (ampm < 0) ScanAmPm(s, fs, ampm);
    // A lone hour needs a mark to be a time: "5 pm" is read, "5" is refused.
    if (!haveMinutes && ampm < 0) return false;
    if (ampm >= 0) {
        if (hour < 1 || hour > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
        hour = hour % 12 + (ampm == 1 ? 12 : 0);
    }
    return TDateTime::TryEncodeTime(hour, minute, second, msec, value);
}

TDateTime Combine(TDateTime date, TDateTime time) {
    // In a negative date number the fraction still counts forward through the day, so the time is
    // added to the magnitude: day -1 at 06:00 is -1.25.
    return TDateTime(date.Value() >= 0 ? date.Value() + time.Value() : date.Value() - time.Value());
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
    TFormatSettings fs;
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    // The settings hold one character for each separator, so only the first of the locale's text
    // is used.
    fs.DecimalSeparator = dp.isEmpty() ? QChar(u'.') : dp[0];
    fs.ThousandSeparator = gs.isEmpty() ? QChar(u',') : gs[0];

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    fs.DateSeparator = FirstSeparator(shortDate, u'/');
    fs.TimeSeparator = FirstSeparator(longTime, u':');
    fs.ShortDateFormat = FromQtFormat(shortDate, fs.DateSeparator, u'/');
    // The long date has no separator of its own: null characters are passed, and its punctuation
    // is kept as plain text.
    fs.LongDateFormat = FromQtFormat(longDate, QChar(), QChar());
    fs.ShortTimeFormat = FromQtFormat(shortTime, fs.TimeSeparator, u':');
    fs.LongTimeFormat = FromQtFormat(longTime, fs.TimeSeparator, u':');
    fs.NoYearFormat = WithoutYear(fs.ShortDateFormat);
    fs.TimeAMString = locale.amText();
    fs.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
    }
    // Sunday first, as DayOfWeek counts; the names as they stand alone in
    // column heads, month names as they stand beside a day.
    for (int d : {7, 1, 2, 3, 4, 5, 6}) {
        fs.ShortDayNames << locale.standaloneDayName(d, QLocale::ShortFormat);
        fs.LongDayNames << locale.standaloneDayName(d, QLocale::LongFormat);
    }
    fs.TwoDigitYearCenturyWindow = 50;
    return fs;
}

std::shared_ptr<const TFormatSettings> FormatSettings() {
    // The caller's pointer keeps this snapshot alive and unchanged even if SetFormatSettings swaps
    // in another meanwhile.
    return Current().load(std::memory_order_acquire);
}

void SetFormatSettings(const TFormatSettings& settings) {
    // Stores a new copy instead of changing the current object, which readers may still hold.
    // FormatText keeps its own separators and has to be told separately.
    Current().store(std::make_shared<const TFormatSettings>(settings), std::memory_order_release);
    SetFormatSeparators(settings.DecimalSeparator, settings.ThousandSeparator);
}

int FirstDay() {
    const int day = FirstDayValue.load(std::memory_order_relaxed);
    if (day >= 0) return day;
    // Qt numbers Monday 1 to Sunday 7; here Monday is 0 and Sunday 6.
    return int(QLocale::system().firstDayOfWeek()) - 1;
}

void SetFirstDay(int day) {
    // Any number outside 0 to 6 returns to the locale's first day.
    FirstDayValue.store(day >= 0 && day <= 6 ? day : -1, std::memory_order_relaxed);
}

QString FormatDateTime(const QString& picture, TDateTime value, const TFormatSettings& fs) {
    QString out;
    out.reserve(picture.size() + 8);
    FormatInto(out, picture.isEmpty() ? QStringLiteral("c") : picture, value, fs, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    TScanner s{text};
    TDateTime d;
    // The whole text must be used up, blanks at the end aside. On failure value keeps what it
    // held, as d is copied only after both tests.
    if (!ScanDate(s, d, fs) || !s.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    TScanner s{text};
    TDateTime t;
    if (!ScanTime(s, t, fs) || !s.AtEnd()) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    TScanner s{text};
    TDateTime d, t;
    // The date is tried first, so when both separators are "." a text like 10.11 is read as a
    // date, not as a time.
    if (ScanDate(s, d, fs)) {
        if (s.AtEnd()) {
            value = d;
            return true;
        }
        if (ScanTime(s, t, fs) && s.AtEnd()) {
            value = Combine(d, t);
            return true;
        }
    }
    // Starts again from the beginning of the text, for a time without a date.
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDate(text, v, fs))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid date"), {text}));
    return v;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToTime(text, v, fs))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid time"), {text}));
    return v;
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(text, v, fs))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid date and time"), {text}));
    return v;
}

QString FloatToStr(double value, const TFormatSettings& fs) {
    return FormatGeneral(value, 15, fs.DecimalSeparator);
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs) {
    // [blanks] [sign] digits [separator digits] [e [sign] digits] [blanks],
    // the separator being the program's, never a thousands mark.
    const QString t = text.trimmed();
    QByteArray c;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) c += char(t[i++].unicode());
    int mantissaDigits = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        c += char(t[i++].unicode());
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            c += char(t[i++].unicode());
            ++mantissaDigits;
        }
    }
    // One digit on either side of the separator is enough; a sign or separator alone is no number.
    if (mantissaDigits == 0) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        c += 'e';
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) c += char(t[i++].unicode());
        int expDigits = 0;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            c += char(t[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    // Anything unread makes the text invalid, so with "," as decimal separator 1.234,5 fails at
    // the point.
    if (i != t.size()) return false;
    bool ok = false;
    const double v = QString::fromLatin1(c).toDouble(&ok);
    // Refuses numbers too large for a double, such as 1e999, and leaves value untouched.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}
