/*
 * Moves values between UTC and local time, reads ISO texts and file times, and writes dates,
 * periods, durations, counts and sizes as text. Zone offsets come from the calling thread's
 * TLocalZone, looked up for the moment being converted. The day ranges cut a Windows picture into
 * runs, drop or mark some of them, join them into a picture again and let FormatDateLocale write
 * it. FormatPeriod and FormatISODate instead hand the program's own pictures to FormatDateTime, so
 * the two kinds of picture must not be mixed up.
 */
#include "core/utils/DateUtils.h"

#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "core/utils/LocalZone.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Milliseconds from 1.1.1601 to 1.1.1970.
constexpr qint64 FileTimeEpochMSecs = 11644473600000;

// The program's integer reading: blanks, an optional sign, decimal digits.
int StrToInt(const QString& text) {
    const QString t = text.trimmed();
    bool ok = !t.isEmpty();
    // isDigit also accepts digits of other scripts, hence the ASCII limit. A sign counts only in
    // front and not alone: "+5" reads as 5, while "+" and "5-" fail.
    for (qsizetype i = 0; ok && i < t.size(); ++i)
        ok = t[i].isDigit() ? t[i].unicode() < 128
                            : (i == 0 && (t[i] == u'+' || t[i] == u'-') && t.size() > 1);
    // toInt clears ok when the number does not fit an int, so overflow raises the same error as a
    // stray character.
    int value = ok ? t.toInt(&ok) : 0;
    if (!ok) throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {text}));
    return value;
}

// Whole milliseconds of a length in days, limited to what a 64-bit count holds.
qint64 DaysToMSecs(double days) {
    if (!std::isfinite(days)) return 0;
    // 1e11 days are 8.64e18 ms, just below the 9.22e18 a signed 64-bit count holds.
    return std::llround(std::clamp(days, -1e11, 1e11) * double(MSPerDay));
}

// ---- Windows date pictures ---------------------------------------------------

struct TRun {
    QString Text;
    bool Literal;
};

// Date-letter runs (d, M, y, g side by side stay one run) and literal runs
// with their quotes taken off.
std::vector<TRun> SplitPicture(const QString& picture) {
    // Neighbours of the same class share a run, so the two classes alternate: "dddd, d MMMM"
    // becomes "dddd", ", ", "d", " ", "MMMM".
    std::vector<TRun> runs;
    auto add = [&](QChar c, bool literal) {
        if (runs.empty() || runs.back().Literal != literal) runs.push_back({QString(), literal});
        runs.back().Text += c;
    };
    bool quoted = false;
    for (QChar c : picture) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        const bool letter = !quoted && (c == u'd' || c == u'M' || c == u'y' || c == u'g');
        add(c, !letter);
    }
    return runs;
}

// Literal runs side by side go into one pair of quotes: two quoted runs
// written one after the other would read as a quote character.
QString JoinPicture(const std::vector<TRun>& runs, size_t from = 0, size_t to = size_t(-1)) {
    QString out;
    QString literal;
    auto flush = [&] {
        if (literal.isEmpty()) return;
        // A quote inside quotes is written twice, the form FormatDateLocale reads back as one.
        literal.replace(u'\'', QStringLiteral("''"));
        out += u'\'' + literal + u'\'';
        literal.clear();
    };
    // `to` is inclusive; its default lies beyond every index, so the size test ends the loop.
    for (size_t k = from; k < runs.size() && k <= to; ++k) {
        if (runs[k].Literal) {
            literal += runs[k].Text;
        } else {
            flush();
            out += runs[k].Text;
        }
    }
    flush();
    return out;
}

QString TrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

// Removes the weekday runs and the punctuation that tied them to the date.
void RemoveWeekdays(std::vector<TRun>& runs) {
    for (qsizetype k = qsizetype(runs.size()) - 1; k >= 0; --k) {
        const TRun& r = runs[size_t(k)];
        // Only exact ddd and dddd runs are weekdays; d and dd are day numbers and stay.
        if (r.Literal || (r.Text != QStringLiteral("dddd") && r.Text != QStringLiteral("ddd"))) continue;
        const bool last = k == qsizetype(runs.size()) - 1;
        runs.erase(runs.begin() + k);
        if (last) {
            if (k > 0 && runs[size_t(k - 1)].Literal) {
                QString t = TrimRight(runs[size_t(k - 1)].Text);
                if (t.endsWith(u',')) t.chop(1);
                t = t.trimmed();
                if (t.isEmpty())
                    runs.erase(runs.begin() + (k - 1));
                else
                    runs[size_t(k - 1)].Text = t;
            }
        } else if (runs[size_t(k)].Literal) {
            // After the erase, k is the literal that followed the weekday. Its first character is
            // taken as the separator: ", " loses the comma, then the blank, and the run goes,
            // while ", den " leaves "den ".
            QString t = runs[size_t(k)].Text;
            // In " , " the blank goes first, so that the next step removes the comma.
            if (t.startsWith(QStringLiteral(" ,"))) t.remove(0, 1);
            if (t.size() > 1) t.remove(0, 1);
            t = TrimLeft(t);
            if (t.isEmpty() || t == QStringLiteral(","))
                runs.erase(runs.begin() + k);
            else
                runs[size_t(k)].Text = t;
        }
    }
}

// The last match wins, and -1 means there is none. Letters side by side share a run, so "ddMM" is
// found under d only.
int LastRunStartingWith(const std::vector<TRun>& runs, QChar c) {
    int found = -1;
    for (size_t k = 0; k < runs.size(); ++k)
        if (!runs[k].Literal && runs[k].Text.startsWith(c)) found = int(k);
    return found;
}

// Holds the place of the start's part while the finish is formatted. Being a literal run it is
// quoted, so it passes through FormatDateLocale unchanged and can be searched for.
const QString Marker = QStringLiteral("$!$!$");
const QString EnDash = QStringLiteral("\u2013");

// DurationToText takes item 0 for minutes, 1 for hours and 2 for days.
QString UnitText(bool singular, int item) {
    return GetLangStrItem(singular ? LangUnitsSingular : LangUnitsPlural, item);
}

} // namespace

TDateTime TimeZoneRuleDate(const TSystemTime& rule, int year) {
    // Windows counts Sunday as 0; as an ISO weekday it is the seventh.
    const int isoDay = rule.wDayOfWeek == 0 ? 7 : rule.wDayOfWeek;
    // Month 0, a zone without daylight saving, makes an invalid date and raises; callers have to
    // test for it first.
    const QDate first(year, rule.wMonth, 1);
    if (!first.isValid()) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // For the last Sunday of October 2024, the 1st is a Tuesday (2), so the first Sunday is 1 + (7
    // - 2 + 7) % 7 = 6.
    const int firstMatch = 1 + (isoDay - first.dayOfWeek() + 7) % 7;
    int n = qBound(1, rule.wDay, 5);
    int day = firstMatch + 7 * (n - 1);
    // Occurrence 5 then gives 6 + 28 = 34, beyond 31, and steps back to the 27th. The day is at
    // most 35, so one step is enough even in February.
    while (day > first.daysInMonth())
        day -= 7;
    const TDateTime date = TDateTime::EncodeDate(year, rule.wMonth, day);
    const double time =
        (((rule.wHour * 60.0 + rule.wMinute) * 60.0 + rule.wSecond) * 1000.0 + rule.wMilliseconds) /
        TDateTime::MSecsPerDay;
    return TDateTime(date.Value() + time);
}

qint32 LocalTimeBias(TDateTime t) {
    // The zone answers in seconds; the division drops any part of a minute.
    return TLocalZone::ForThread().OffsetAtLocal(t.ToEpochMSecs()) / 60;
}

TDateTime UTCToLocal(TDateTime t) {
    if (t.IsEmpty()) return t;
    // The fields of t count as UTC for the lookup, so the offset is the one in force at that
    // instant.
    return ShiftBySeconds(t, TLocalZone::ForThread().OffsetAtUTC(t.ToEpochMSecs()));
}

TDateTime LocalToUTC(TDateTime t) {
    // The empty date must not become a real 1899 time on the wire.
    if (t.IsEmpty()) return t;
    return ShiftBySeconds(t, -TLocalZone::ForThread().OffsetAtLocal(t.ToEpochMSecs()));
}

qint64 DateTimeToFileTime(TDateTime t) {
    // A millisecond is 10000 steps: 1.1.1970 00:00 gives 116444736000000000.
    return (t.ToEpochMSecs() + FileTimeEpochMSecs) * 10000;
}

TDateTime FileTimeToLocal(qint64 fileTime) {
    if (fileTime < 0) return TDateTime();
    const TDateTime utc = TDateTime::FromEpochMSecs(fileTime / 10000 - FileTimeEpochMSecs);
    int y, m, d;
    utc.DecodeDate(y, m, d);
    // The largest 64-bit file time is about 10.7 million days, within the range TDateTime can
    // split, so its year still decodes and is caught here, before any zone lookup.
    if (y > 3000) return TDateTime();
    return UTCToLocal(utc);
}

TDateTime ParseISODateTime(const QString& text) {
    int year = StrToInt(text.mid(0, 4));
    // Returns before the month and day are read, so the rest of such a text goes unchecked.
    if (year == 1) return TDateTime();
    if (year == 0) year = 1900;
    int month, day;
    // The fifth character picks the layout: "2024-03-15" has its month at index 5 and its day at
    // 8, "20240315" at 4 and 6.
    if (text.mid(4, 1) == u'-') {
        month = StrToInt(text.mid(5, 2));
        day = StrToInt(text.mid(8, 2));
    } else {
        month = StrToInt(text.mid(4, 2));
        day = StrToInt(text.mid(6, 2));
    }
    TDateTime result = TDateTime::EncodeDate(year, month, day);
    if (text.contains(u'T')) {
        int h, n, s;
        // In "20240315T101500" the hour starts at index 9, in "2024-03-15T10:15:00" at 11. mid
        // past the end gives an empty text, so a time without seconds raises in StrToInt.
        if (!text.contains(u':')) {
            h = StrToInt(text.mid(9, 2));
            n = StrToInt(text.mid(11, 2));
            s = StrToInt(text.mid(13, 2));
        } else {
            h = StrToInt(text.mid(11, 2));
            n = StrToInt(text.mid(14, 2));
            s = StrToInt(text.mid(17, 2));
        }
        result = TDateTime(result.Value() + TDateTime::EncodeTime(h, n, s, 0).Value());
    }
    // Done once date and time are together, because the shift may cross midnight: 23:30 UTC on 15
    // March at +2 hours is 01:30 on the 16th.
    if (text.contains(u'Z')) result = UTCToLocal(result);
    return result;
}

QString FormatISODate(TDateTime t) {
    if (t.IsEmpty()) return QString();
    return FormatDateTime(QStringLiteral("yyyy'-'mm'-'dd"), t);
}

TDateTime WeekStartDate(TDateTime t) {
    const double day = t.DatePart().Value();
    // The formula counts FirstDay() from 0 for Monday. With 0, a Wednesday plus 5 days is a
    // Monday, DayOfWeek 2, so the result lies two days back; a Monday gives Saturday, 7 % 7 = 0,
    // and stays.
    const int w = TDateTime(day - FirstDay() + 5).DayOfWeek();
    return TDateTime(day - w % 7);
}

QString FormatDateLocale(TDateTime t, const QString& picture, const QLocale& locale) {
    int year, month, day;
    t.DecodeDate(year, month, day);
    const QDate date(year, month, day);
    // Month names take the form used beside a day number when the picture has one.
    bool dayNumber = false;
    {
        bool quoted = false;
        for (qsizetype i = 0; i < picture.size(); ++i) {
            const QChar c = picture[i];
            if (c == u'\'') quoted = !quoted;
            if (quoted || c != u'd') continue;
            qsizetype n = 1;
            while (i + n < picture.size() && picture[i + n] == u'd')
                ++n;
            // One or two d are a day number; longer runs are weekday names and do not affect the
            // month's form.
            if (n <= 2) dayNumber = true;
            i += n - 1;
        }
    }

    QString out;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'\'') {
            // Quoted text; '' stands for a quote inside and outside quotes.
            if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < picture.size()) {
                if (picture[j] == u'\'') {
                    if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
                        out += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += picture[j++];
            }
            // Steps over the closing quote. If there is none, j is already at the end and the
            // outer loop stops.
            i = j + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case u'd':
            if (n == 1)
                out += QString::number(day);
            else if (n == 2)
                out += QString::number(day).rightJustified(2, u'0');
            else
                out += locale.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'M':
            if (n == 1)
                out += QString::number(month);
            else if (n == 2)
                out += QString::number(month).rightJustified(2, u'0');
            else {
                const auto form = n == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                // In languages that inflect month names, the form beside a day differs from the
                // one standing alone.
                out += dayNumber ? locale.monthName(month, form) : locale.standaloneMonthName(month, form);
            }
            break;
        case u'y':
            // For 2005, y gives 5, yy gives 05, and three or more letters give the whole year.
            if (n == 1)
                out += QString::number(year % 100);
            else if (n == 2)
                out += QString::number(year % 100).rightJustified(2, u'0');
            else
                out += QString::number(year).rightJustified(4, u'0');
            break;
        case u'g':
            // The Gregorian calendar has one era.
            out += QStringLiteral("A.D.");
            break;
        default:
            // Everything else is copied as it stands, lower-case m included, so a month has to
            // arrive as M.
            out += QString(n, c);
        }
        i += n;
    }
    return out.trimmed();
}

QString FormatDayRange(TDateTime start, TDateTime finish) {
    QString picture = QLocale::system().dateFormat(QLocale::LongFormat);
    if (picture.isEmpty()) {
        // The program's picture spells the month in either case; Windows pictures only as "M".
        picture = FormatSettings()->LongDateFormat;
        picture.replace(u'm', u'M');
    }
    return FormatDayRange(start, finish, picture, QLocale::system());
}

QString FormatDayRange(TDateTime start, TDateTime finish, const QString& longDatePicture,
                       const QLocale& locale) {
    std::vector<TRun> runs = SplitPicture(longDatePicture);
    const std::vector<TRun> original = runs;
    RemoveWeekdays(runs);
    // A picture of the weekday alone would leave nothing to show.
    if (std::none_of(runs.begin(), runs.end(), [](const TRun& r) { return !r.Literal; })) runs = original;
    const QString picture = JoinPicture(runs);
    // Indexes into runs after the weekdays are gone; -1 for a missing part, which rules out the
    // shortened forms below.
    const int dayRun = LastRunStartingWith(runs, u'd');
    const int monthRun = LastRunStartingWith(runs, u'M');
    const int yearRun = LastRunStartingWith(runs, u'y');

    if (finish.IsEmpty() || finish.DatePart() == start.DatePart())
        return FormatDateLocale(start, picture, locale);

    int sy, sm, sd, fy, fm, fd;
    start.DecodeDate(sy, sm, sd);
    finish.DecodeDate(fy, fm, fd);
    const int lo = qMin(dayRun, monthRun), hi = qMax(dayRun, monthRun);
    // With the year between day and month, no stretch holds those two alone, so both dates are
    // written in full.
    const bool yearBetween = yearRun > lo && yearRun < hi;
    if (dayRun >= 0 && monthRun >= 0 && yearRun >= 0 && sy == fy && !yearBetween) {
        const TRun marker{Marker + EnDash, true};
        if (sm == fm) {
            std::vector<TRun> marked = runs;
            // With "d MMMM yyyy" the finish is written as marker, dash, "17 March 2024"; replacing
            // the marker with the start's day gives "15–17 March 2024".
            marked.insert(marked.begin() + dayRun, marker);
            QString text = FormatDateLocale(finish, JoinPicture(marked), locale);
            const QString first = FormatDateLocale(start, runs[size_t(dayRun)].Text, locale);
            const qsizetype at = text.indexOf(Marker);
            if (at >= 0) text.replace(at, Marker.size(), first);
            return text;
        }
        std::vector<TRun> marked = runs;
        marked.insert(marked.begin() + lo, marker);
        size_t to = size_t(hi);
        // A single run after the later part closes it and belongs to the start as well. In "yyyy.
        // M. d." lo is 2 and hi 4 of 6 runs, so `to` becomes 5 and the text is "2024. 3. 30.–4.
        // 2." with both closing dots.
        if (to + 2 == runs.size()) ++to;
        QString text = FormatDateLocale(finish, JoinPicture(marked), locale);
        // The excerpt includes the day run, so a month name in it keeps the form used beside a day
        // number.
        const QString first = FormatDateLocale(start, JoinPicture(runs, size_t(lo), to), locale);
        const qsizetype at = text.indexOf(Marker);
        if (at >= 0) text.replace(at, Marker.size(), first);
        return text;
    }
    return FormatDateLocale(start, picture, locale) + EnDash + FormatDateLocale(finish, picture, locale);
}

QString FormatPeriod(TDateTime start, TDateTime finish, const QString& format, const TFormatSettings& fs) {
    QString noYear = format;
    // Only the first occurrence of the short date is swapped. A format without it stays as it is
    // and keeps its year.
    const qsizetype at = noYear.indexOf(fs.ShortDateFormat);
    if (at >= 0) noYear.replace(at, fs.ShortDateFormat.size(), fs.NoYearFormat);
    const int thisYear = QDate::currentDate().year();
    auto yearOf = [](TDateTime t) {
        int y, m, d;
        t.DecodeDate(y, m, d);
        return y;
    };
    // Midnight counts as no time, so such a value shows its date alone.
    auto hasTime = [](TDateTime t) { return t.TimePart().Value() != 0; };

    QString first, second;
    if (!start.IsEmpty()) {
        QString picture;
        if (yearOf(start) == thisYear)
            picture = hasTime(start) ? noYear : fs.NoYearFormat;
        else
            picture = hasTime(start) ? format : fs.ShortDateFormat;
        first = FormatDateTime(picture, start, fs);
    }
    // A finish that is empty, equal to the start or before it adds nothing. An empty start has
    // value 0, so the finish is then shown alone.
    if (start.Value() < finish.Value()) {
        const bool sameDay = start.DatePart() == finish.DatePart();
        QString picture;
        if (yearOf(finish) == thisYear)
            picture = hasTime(finish) ? (sameDay ? fs.ShortTimeFormat : noYear) : fs.NoYearFormat;
        else
            picture = hasTime(finish) ? (sameDay ? fs.ShortTimeFormat : format) : fs.ShortDateFormat;
        second = FormatDateTime(picture, finish, fs);
    }
    if (!first.isEmpty() && !second.isEmpty()) return first + EnDash + second;
    return first.isEmpty() ? second : first;
}

QString FormatPeriodShort(TDateTime start, TDateTime finish, const TFormatSettings& fs) {
    // The format is built from ShortDateFormat itself, so FormatPeriod is sure to find the part it
    // replaces.
    return FormatPeriod(start, finish, fs.ShortDateFormat + u' ' + fs.ShortTimeFormat, fs);
}

QString DurationToText(double value, bool clock) {
    // Rounded to the millisecond as a whole, so 0.9999999 days is one day.
    const qint64 total = DaysToMSecs(std::fabs(value));
    const qint64 days = total / MSPerDay;
    const qint64 rest = total % MSPerDay;
    QString out;
    if (days != 0) out += Format(QStringLiteral("%d %s "), {days, UnitText(days < 2, 2)});
    if (clock) {
        // Whole days need no clock part, but a zero length still shows 0:00. 1.5 days give the day
        // and 12:00; seconds are dropped.
        if (total == 0 || rest != 0) {
            const qint64 m = rest / 60000;
            out += Format(QStringLiteral("%d:%.2d"), {m / 60, m % 60});
        }
    } else {
        const qint64 h = rest / 3600000;
        const qint64 n = rest % 3600000 / 60000;
        // Zero hours are written only between days and minutes, so 1 day and 5 minutes names all
        // three units.
        if (h != 0 || (days != 0 && n != 0))
            out += Format(QStringLiteral("%d %s "), {h, UnitText(h == 1, 1)});
        // A length under a minute has nothing else to show and becomes 0 minutes.
        if (n != 0 || out.isEmpty()) out += Format(QStringLiteral("%d %s "), {n, UnitText(n == 1, 0)});
    }
    return out.trimmed();
}

QString ElapsedText(TDateTime from, TDateTime to, bool clock) {
    if (from.IsEmpty() || to.IsEmpty()) return QString();
    if (clock) {
        // Hours run on past a day here, so 26 hours and 5 minutes read 26:05; the other form
        // splits off the day. The order of the two moments does not matter.
        const qint64 m = std::llabs(to.ToEpochMSecs() - from.ToEpochMSecs()) / 60000;
        return Format(QStringLiteral("%d:%.2d"), {m / 60, m % 60});
    }
    return DurationToText(to.Value() - from.Value(), true);
}

QString ReminderOffsetText(double lead, const TFormatSettings& fs) {
    auto timeText = [&](double t) { return FormatDateTime(fs.ShortTimeFormat, TDateTime(t), fs); };
    const double whole = std::trunc(lead);
    const double frac = lead - whole;
    // A negative lead falls after the midnight that starts the event's day: -0.375 is 9:00 on the
    // day itself.
    if (lead > -1 && lead < 0) return Format(GetLangStrItem(LangAllDayReminders, 0), {timeText(-lead)});
    // The time counts back from midnight: 0.625 is 9:00 the day before, item 1, as 1 - 0.625 =
    // 0.375; 1.625 is item 2.
    if (lead > 0 && lead < 3)
        return Format(GetLangStrItem(LangAllDayReminders, int(whole) + 1), {timeText(1 - frac)});
    // 6.625 is 9:00 seven days before, which has an item of its own.
    if (whole == 6) return Format(GetLangStrItem(LangAllDayReminders, 4), {timeText(1 - frac)});
    return DurationToText(lead, false);
}

QString CountToText(qint64 n, int kind) {
    // Kinds above 10 would read the short units' texts.
    if (kind < 0 || kind > MaxCountKind) return QString::number(n);
    // Kind 10 reads text 1060, the last before the short units at 1061. Zero takes the same form
    // as one.
    return QString::number(n) + u' ' + GetLangStrItem(LangItemNouns + kind, n > 1 ? 1 : 0);
}

QString CountToTextShort(qint64 n, int kind) {
    if (kind < 0 || kind > MaxCountShortKind) return QString::number(n);
    return QString::number(n) + u' ' + GetLangStr(LangItemUnits + kind);
}

QString SizeToText(qint64 size, qint64 refSize, const TFormatSettings& fs) {
    // The unit follows refSize, not size: 524288 bytes in a column whose largest is 5 MB show as
    // 0.5 in MB.
    if (refSize <= 0) refSize = size;
    if (refSize > 0x3FFFFFFF) return FormatFixed(double(size) / 1073741824.0, 1, fs.DecimalSeparator) + " GB";
    if (refSize > 0xFFFFF) return FormatFixed(double(size) / 1048576.0, 1, fs.DecimalSeparator) + " MB";
    if (refSize >= 1024) return FormatFixed(double(size) / 1024.0, 1, fs.DecimalSeparator) + " KB";
    return QString::number(size) + " B";
}

QString SizeToTextKB(qint64 size, const TFormatSettings& fs) {
    // Sizes from 1 to 1023 bytes are raised to a full kilobyte so they do not show as 0 KB; an
    // empty size stays 0.
    if (size >= 1 && size <= 1023) size = 1024;
    if (size > 1048575) return FormatFixed(double(size) / 1048576.0, 1, fs.DecimalSeparator) + " MB";
    return FormatFixed(double(size) / 1024.0, 0, fs.DecimalSeparator) + " KB";
}
