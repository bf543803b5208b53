/*
 * Turns the date and time formats of the locale, or the user's own, into the program's format
 * settings and an input mask. Qt's notation is first rewritten to locale notation,
 * SetupDateTimeFormats reshapes that, and LocaleNotationToPicture makes the pictures handed to
 * SetFormatSettings. The formats of the last run are remembered for a source that gives none.
 * AddFormatsRows ties the user's choices to the settings catalogue, so they have to be loaded
 * before the set-up runs.
 */
#include "core/settings/DateTimeFormats.h"

#include "core/utils/FormatSettings.h"

#include <mutex>

namespace Settings::Formats {
TTextSetting ShortDate;
TTextSetting Time;
} // namespace Settings::Formats

TTextSetting DateEditMask;
TTextSetting DateFormatNormal;
TTextSetting DateFormatNoYear;
TTextSetting TimeFormatText;

namespace {

std::mutex& SourceLock() {
    static std::mutex m;
    return m;
}

std::function<TLocaleFormats()>& Source() {
    static std::function<TLocaleFormats()> source;
    return source;
}

// `i` has to lie inside the string; the result is then at least 1, so a loop that adds it moves
// on. Case counts: "MMm" is a run of two and a run of one.
qsizetype RunLength(const QString& s, qsizetype i) {
    qsizetype j = i;
    while (j < s.size() && s[j] == s[i])
        ++j;
    return j - i;
}

// The end of a quoted part starting at `i` (a "'"), past its closing quote;
// "''" inside stands for one quote. `text` receives the literal text.
qsizetype QuotedEnd(const QString& f, qsizetype i, QString* text = nullptr) {
    qsizetype j = i + 1;
    while (j < f.size()) {
        if (f[j] == u'\'') {
            // A doubled quote is text, so it is tested before the closing quote. "'o''c'" gives
            // the text o'c and the end 6.
            if (j + 1 < f.size() && f[j + 1] == u'\'') {
                if (text) *text += u'\'';
                j += 2;
                continue;
            }
            return j + 1;
        }
        if (text) *text += f[j];
        ++j;
    }
    // An unclosed quote runs to the end of the format, so the callers' loops still come to a stop.
    return j;
}

// Whether a day, month or year letter stands outside quotes from `i` on.
bool HasFieldAfter(const QString& f, qsizetype i) {
    while (i < f.size()) {
        if (f[i] == u'\'') {
            i = QuotedEnd(f, i);
            continue;
        }
        const QChar lower = f[i].toLower();
        if (lower == u'd' || lower == u'm' || lower == u'y') return true;
        ++i;
    }
    return false;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The first character outside quotes that is neither a letter nor a blank.
QChar FirstSeparator(const QString& f, QChar fallback) {
    for (qsizetype i = 0; i < f.size();) {
        if (f[i] == u'\'') {
            i = QuotedEnd(f, i);
            continue;
        }
        // "HH:mm" gives ":", while "HH 'h' mm" has nothing but letters and blanks outside its
        // quotes and gives the fallback.
        if (!f[i].isLetter() && !f[i].isSpace()) return f[i];
        ++i;
    }
    return fallback;
}

// Whether a Qt format shows AM/PM ("AP", "ap", "A" or "a" outside quotes).
bool QtHasAmPm(const QString& f) {
    for (qsizetype i = 0; i < f.size();) {
        if (f[i] == u'\'') {
            i = QuotedEnd(f, i);
            continue;
        }
        if (f[i] == u'A' || f[i] == u'a') return true;
        ++i;
    }
    return false;
}

// Quotes literal text for the picture language. Text without an apostrophe goes into one pair of
// quotes; otherwise each character gets its own pair and the apostrophe stands in double quotes,
// so o'c becomes 'o'"'"'c'. Empty text adds nothing.
void AppendPictureLiteral(QString& out, const QString& text) {
    if (text.isEmpty()) return;
    if (!text.contains(u'\'')) {
        out += u'\'' + text + u'\'';
        return;
    }
    for (QChar c : text)
        out += c == u'\'' ? QStringLiteral("\"'\"") : QStringLiteral("'") + c + u'\'';
}

// Takes at most one `c` off the chosen end; a null character or an empty string changes nothing.
void RemoveOnce(QString& s, QChar c, bool atStart) {
    if (s.isEmpty() || c.isNull()) return;
    if (atStart && s.startsWith(c)) s.remove(0, 1);
    if (!atStart && s.endsWith(c)) s.chop(1);
}

// What the last run installed, for a locale that gives no format.
struct TLastFormats {
    QString ShortDate;
    QString LongDate;
    QString Time;
};
TLastFormats& Last() {
    static TLastFormats last;
    return last;
}

// The format of the last run wins over the system's, so a source that stops giving formats leaves
// the display as it was.
QString OrFallback(const QString& last, const QString& system) {
    return last.isEmpty() ? system : last;
}

// The row carries the address of its variable, which therefore has to outlive it; the variables
// used here have static lifetime.
TSettingRow Row(const char* key, TSettingEncoding encoding, TSettingVariable variable) {
    TSettingRow row;
    row.Section = QStringLiteral("Formats");
    row.Key = QString::fromLatin1(key);
    row.Encoding = encoding;
    row.Variable = variable;
    return row;
}

// The catalogue reads and writes these; the program-wide values are the
// ones of UIValues, which the shared dialogs already use.
TBoolSetting UseSystemValue(true);
TIntSetting LastDateTimeFormatValue(0);

} // namespace

// --- Locale notation ---------------------------------------------------------------

QString QtFormatToLocaleNotation(const QString& f) {
    // Looked up over the whole format first, because the mark may come after the hours and decides
    // what "h" means: "h:mm" becomes "H:mm", but "h:mm AP" becomes "h:mm tt".
    const bool ampm = QtHasAmPm(f);
    QString out;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'\'') {
            // Quoted parts are copied with their quotes, so that no letter in them is taken for a
            // field.
            const qsizetype end = QuotedEnd(f, i);
            out += QStringView(f).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'A' || c == u'a') {
            out += QStringLiteral("tt");
            // "AP" takes up two characters and a lone "A" one; the bounds check covers a mark at
            // the very end.
            i += i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p') ? 2 : 1;
            continue;
        }
        const qsizetype n = RunLength(f, i);
        if (c == u't') {
            // The zone is no part of the program's time formats, nor are the
            // brackets and blanks that set it off.
            i += n;
            const bool bracketed = (out.endsWith(u'(') && i < f.size() && f[i] == u')') ||
                                   (out.endsWith(u'[') && i < f.size() && f[i] == u']');
            // "HH:mm:ss (t)" has left "HH:mm:ss (" in `out`. The opening bracket is chopped, the
            // closing one skipped, and the loop below removes the blank, which gives "HH:mm:ss".
            if (bracketed) {
                out.chop(1);
                ++i;
            }
            while (out.endsWith(u' '))
                out.chop(1);
            // With the zone in front there is nothing before it to trim, so the blanks behind it
            // are skipped instead.
            if (out.isEmpty())
                while (i < f.size() && f[i] == u' ')
                    ++i;
            continue;
        }
        if (c == u'h' && !ampm)
            out += QString(qMin<qsizetype>(n, 2), u'H');
        else
            out += QStringView(f).mid(i, n);
        i += n;
    }
    return out.trimmed();
}

// Walks the format run by run and writes each field in the picture's letters, cutting a run to the
// longest form the picture has. As a time with the separator ":", "HH:mm" becomes "hh:nn"; whether
// the clock has 12 or 24 hours is then told by the AM/PM mark alone.
QString LocaleNotationToPicture(const QString& f, bool isTime, QChar separator) {
    QString out;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'\'') {
            QString text;
            i = QuotedEnd(f, i, &text);
            AppendPictureLiteral(out, text);
            continue;
        }
        // Has to come before the switch, which would quote the "A" and take the "M" for a month.
        if (QStringView(f).mid(i, 4).compare(QLatin1String("AMPM"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("AMPM");
            i += 4;
            continue;
        }
        const qsizetype n = RunLength(f, i);
        switch (c.unicode()) {
        case u'd':
            out += QString(qMin<qsizetype>(n, 4), u'd');
            break;
        case u'M':
            out += QString(qMin<qsizetype>(n, 4), u'M');
            break;
        case u'm':
            // Minutes in a time format, months in a date format.
            if (isTime)
                out += n >= 2 ? QStringLiteral("nn") : QStringLiteral("n");
            else
                out += QString(qMin<qsizetype>(n, 4), u'M');
            break;
        case u'y':
        case u'Y':
            out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            break;
        case u'h':
        case u'H':
            out += n >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            break;
        case u's':
            out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
            break;
        case u't':
            // Any AM/PM mark left after the rewrite of the first "tt".
            out += n >= 2 ? QStringLiteral("AMPM") : QStringLiteral("A/P");
            break;
        case u'g':
            // The era has no place in the picture language.
            while (out.endsWith(u' '))
                out.chop(1);
            break;
        case u'/':
            // A bare "/" in a picture stands for the date separator, whatever that is. With "." as
            // the separator a "/" would turn into ".", so it is quoted to stay a slash. The ":"
            // below follows the same rule for times.
            if (!isTime && separator == u'/')
                out += QString(n, u'/');
            else
                AppendPictureLiteral(out, QString(n, c));
            break;
        case u':':
            if (isTime && separator == u':')
                out += QString(n, u':');
            else
                AppendPictureLiteral(out, QString(n, c));
            break;
        case u'"':
            // A double quote would open a literal in the picture, so each one is wrapped in single
            // quotes.
            for (qsizetype k = 0; k < n; ++k)
                out += QStringLiteral("'\"'");
            break;
        default:
            // Other letters are picture codes or would become ones.
            if (IsAsciiLetter(c))
                AppendPictureLiteral(out, QString(n, c));
            else
                out += QString(n, c);
        }
        i += n;
    }
    return out.trimmed();
}

TLocaleFormats TLocaleFormats::FromLocale(const QLocale& locale) {
    TLocaleFormats f;
    f.ShortDate = QtFormatToLocaleNotation(locale.dateFormat(QLocale::ShortFormat));
    f.LongDate = QtFormatToLocaleNotation(locale.dateFormat(QLocale::LongFormat));
    // The short time format: every locale's form without seconds (many long
    // forms set their seconds off with words, which no separator rule removes).
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    f.Time = QtFormatToLocaleNotation(time);
    // Searched in Qt's own form of the format, before the rewrite; ":" serves a format without a
    // separator.
    f.TimeSeparator = FirstSeparator(time, u':');
    f.AMText = locale.amText();
    f.PMText = locale.pmText();
    // Qt counts Monday as 1 to Sunday as 7, this field from 0 to 6.
    f.FirstDayOfWeek = int(locale.firstDayOfWeek()) - 1;
    return f;
}

void SetLocaleFormatsSource(std::function<TLocaleFormats()> source) {
    std::lock_guard lock(SourceLock());
    Source() = std::move(source);
}

// The source is copied under the lock and called after its release, so a source that comes back to
// SetLocaleFormatsSource does not deadlock.
TLocaleFormats CurrentLocaleFormats() {
    std::function<TLocaleFormats()> source;
    {
        std::lock_guard lock(SourceLock());
        source = Source();
    }
    return source ? source() : TLocaleFormats::FromLocale(QLocale::system());
}

// An installed source may give a number outside 0 to 6; Monday stands in for it.
int LocaleFirstDayOfWeek() {
    const int day = CurrentLocaleFormats().FirstDayOfWeek;
    return day >= 0 && day <= 6 ? day : 0;
}

// --- Set-up ----------------------------------------------------------------------

void SetupDateTimeFormats() {
    const TLocaleFormats locale = CurrentLocaleFormats();
    const bool useSystem = Settings::Formats::UseSystem.Get();
    const QString ownDate = Settings::Formats::ShortDate.Get();
    const QString ownTime = Settings::Formats::Time.Get();
    // A copy of the settings in use: what the steps below do not assign keeps its value, and the
    // result is installed in one go at the end.
    TFormatSettings fs = *FormatSettings();
    TLastFormats& last = Last();
    // Only asked when the locale source gives no format.
    auto system = [] { return TLocaleFormats::FromLocale(QLocale::system()); };

    // 1. The short date format.
    QString shortDate = useSystem || ownDate.isEmpty() ? locale.ShortDate : ownDate;
    if (shortDate.isEmpty()) shortDate = OrFallback(last.ShortDate, system().ShortDate);
    QString longDate = locale.LongDate;
    if (longDate.isEmpty()) longDate = OrFallback(last.LongDate, system().LongDate);

    // 2. A numeric format gets four-digit years and an input mask.
    QString mask;
    // Three or more letters mean month or day names, which a mask of digits cannot hold. Such a
    // format skips the rebuild and leaves the mask empty.
    if (!shortDate.contains(QLatin1String("MMM"), Qt::CaseInsensitive) &&
        !shortDate.contains(QLatin1String("ddd"), Qt::CaseInsensitive)) {
        // Format and mask grow side by side: "d/M/yy" becomes "d/M/yyyy" with the mask
        // "90\/90\/0099;; ". The three flags let a field add its digits once, however many letters
        // it has.
        QString rebuilt;
        bool day = false, month = false, year = false;
        for (qsizetype i = 0; i < shortDate.size();) {
            const QChar c = shortDate[i];
            const QChar lower = c.toLower();
            if (c == u'\'') {
                // Quoted text goes into neither the rebuilt format nor the mask.
                i = QuotedEnd(shortDate, i);
                // Text at the end goes with whatever sets it off ("d.MM.yy 'r'."):
                // a numeric format does not end in orphaned separators.
                if (!HasFieldAfter(shortDate, i)) {
                    while (rebuilt.endsWith(u' ')) {
                        rebuilt.chop(1);
                        // A blank entered the mask as a backslash and a blank, so two characters
                        // go for the one taken from `rebuilt`.
                        mask.chop(2);
                    }
                    break;
                }
                continue;
            }
            if (lower == u'd') {
                if (!day) mask += QStringLiteral("90");
                day = true;
                rebuilt += u'd';
            } else if (lower == u'm') {
                if (!month) mask += QStringLiteral("90");
                month = true;
                rebuilt += u'M';
            } else if (lower == u'y') {
                if (!year) {
                    // The first letter writes the whole year and later ones add nothing, so "y",
                    // "yy" and "yyyy" end up the same.
                    rebuilt += QStringLiteral("yyyy");
                    mask += QStringLiteral("0099");
                }
                year = true;
            } else {
                rebuilt += c;
                mask += u'\\';
                mask += c;
            }
            ++i;
        }
        shortDate = rebuilt;
        longDate.replace(u'/', u'.');
        mask += QStringLiteral(";; ");
    }

    // 3. The date separator.
    if (shortDate.contains(u'-'))
        fs.DateSeparator = u'-';
    else if (shortDate.contains(u'.'))
        fs.DateSeparator = u'.';
    else if (shortDate.contains(u'/'))
        fs.DateSeparator = u'/';

    // 4. AM and PM.
    fs.TimeAMString = locale.AMText.isEmpty() ? QStringLiteral("AM") : locale.AMText;
    fs.TimePMString = locale.PMText.isEmpty() ? QStringLiteral("PM") : locale.PMText;

    // 5. The time format; its separator is the first one it holds.
    QString time = useSystem || ownTime.isEmpty() ? locale.Time : ownTime;
    if (time.isEmpty()) time = OrFallback(last.Time, system().Time);
    // Kept with its seconds, so that a later run falling back on it goes through the same steps
    // again.
    const QString sourceTime = time;
    // The format's own separator comes first, then the locale's, then ":". The removal of the
    // seconds below depends on it: "HH:mm:ss" loses ":ss", three characters.
    const QChar timeSeparator =
        FirstSeparator(time, locale.TimeSeparator.isNull() ? QChar(u':') : locale.TimeSeparator);

    // 6. No seconds.
    if (const qsizetype at = time.indexOf(timeSeparator + QStringLiteral("ss")); at >= 0)
        time.remove(at, 3);
    else if (const qsizetype at1 = time.indexOf(timeSeparator + QStringLiteral("s")); at1 >= 0)
        time.remove(at1, 2);
    // Taken after the seconds are gone and before "tt" is rewritten, so TimeFormatText stays in
    // locale notation.
    const QString timeText = time;

    // 7. The first AM/PM mark in the picture language's form.
    if (const qsizetype at = time.indexOf(QLatin1String("tt")); at >= 0)
        time.replace(at, 2, QStringLiteral("AMPM"));

    // 8. Two-digit years become four-digit ones.
    if (!shortDate.contains(QLatin1String("yyyy"), Qt::CaseInsensitive))
        if (const qsizetype at = shortDate.indexOf(QLatin1String("yy"), 0, Qt::CaseInsensitive); at >= 0)
            shortDate.insert(at, QStringLiteral("yy"));

    // 9. The format without a year, and without the separator that stood beside it.
    QString noYear = shortDate;
    // "dd/MM/yyyy" leaves "dd/MM/" and ends as "dd/MM"; "yyyy-MM-dd" ends as "MM-dd". The trims
    // bring a separator to the very end where RemoveOnce looks: "d. M. yyyy" ends as "d. M".
    if (const qsizetype at = noYear.indexOf(QLatin1String("yyyy"), 0, Qt::CaseInsensitive); at >= 0) {
        noYear.remove(at, 4);
        noYear = noYear.trimmed();
        RemoveOnce(noYear, fs.DateSeparator, true);
        noYear = noYear.trimmed();
        RemoveOnce(noYear, fs.DateSeparator, false);
        noYear = noYear.trimmed();
    }

    // Remembered in locale notation, since the next run reshapes and converts them anew.
    last = {shortDate, longDate, sourceTime};
    fs.TimeSeparator = timeSeparator;
    fs.ShortDateFormat = LocaleNotationToPicture(shortDate, false, fs.DateSeparator);
    fs.LongDateFormat = LocaleNotationToPicture(longDate, false, fs.DateSeparator);
    fs.ShortTimeFormat = LocaleNotationToPicture(time, true, timeSeparator);
    fs.LongTimeFormat = fs.ShortTimeFormat;
    fs.NoYearFormat = LocaleNotationToPicture(noYear, false, fs.DateSeparator);
    SetFormatSettings(fs);

    DateEditMask = mask;
    DateFormatNormal = shortDate;
    DateFormatNoYear = noYear;
    TimeFormatText = timeText;
}

void UpdateLocaleFormats() {
    // Has to come first: SetupDateTimeFormats starts from the settings in use, and in the other
    // order this call would overwrite the reshaped formats.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    SetupDateTimeFormats();
}

// --- [Formats] ----------------------------------------------------------------------

void AddFormatsRows(std::vector<TSettingRow>& rows) {
    using E = TSettingEncoding;
    // UseSystemValue is a go-between for the program-wide value. The hooks give it that value's
    // default before a read, pass on what was read, and fetch the current value before a write.
    TSettingRow useSystem = Row("UseSystem", E::seBoolean, &UseSystemValue);
    useSystem.BeforeRead = [](const TSettingRow&, TMemIniFile&) {
        UseSystemValue.SetDefault(Settings::Formats::UseSystem.Default());
    };
    useSystem.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        Settings::Formats::UseSystem.Set(UseSystemValue.Get());
    };
    useSystem.BeforeWrite = [](const TSettingRow&, TMemIniFile&) {
        UseSystemValue.Set(Settings::Formats::UseSystem.Get());
    };
    rows.push_back(std::move(useSystem));
    rows.push_back(Row("ShortDate", E::seText, &Settings::Formats::ShortDate));
    rows.push_back(Row("Time", E::seText, &Settings::Formats::Time));
    // Bridged in the same way as UseSystem, while ShortDate and Time are bound to their variables
    // directly.
    TSettingRow lastFormat = Row("LastDateTimeFormat", E::seInteger, &LastDateTimeFormatValue);
    lastFormat.BeforeRead = [](const TSettingRow&, TMemIniFile&) {
        LastDateTimeFormatValue.SetDefault(Settings::Formats::LastDateTimeFormat.Default());
    };
    lastFormat.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        Settings::Formats::LastDateTimeFormat.Set(LastDateTimeFormatValue.Get());
    };
    lastFormat.BeforeWrite = [](const TSettingRow&, TMemIniFile&) {
        LastDateTimeFormatValue.Set(Settings::Formats::LastDateTimeFormat.Get());
    };
    rows.push_back(std::move(lastFormat));
}
