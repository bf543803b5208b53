#include "core/formats/ICalendar.h"
#include "core/formats/ICalendar_p.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/LocalZone.h"
#include "core/utils/TextLines.h"
#include "core/utils/Windows1252.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace iCal {

namespace {

bool ICalSchemeChar(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'+' ||
           C == u'-' || C == u'.';
}

// The position of the ":" that begins the value: the first one outside
// quoted parameter values; -1 when there is none. A quote left open (a
// writer that lost the closing one) would swallow the value, so it ends at
// the line's last ":" instead, with a URI scheme before that colon
// ("mailto") kept with the value; without a colon after it, -1.
qsizetype ICalValueColon(const QString& Line) {
    bool quoted = false;
    qsizetype opened = -1;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == u'"') {
            quoted = !quoted;
            opened = i;
        } else if (c == u':' && !quoted) {
            return i;
        }
    }
    if (!quoted) return -1;
    const qsizetype last = Line.lastIndexOf(u':');
    if (last <= opened) return -1;
    qsizetype scheme = last;
    while (scheme > opened + 1 && ICalSchemeChar(Line[scheme - 1])) --scheme;
    if (scheme < last && scheme > opened + 1 && Line[scheme - 1] == u':' && Line[scheme].isLetter()) return scheme - 1;
    return last;
}

// GetICalParams and GetICalValue of a line whose ICalValueColon is known.
QString ICalParamsAt(const QString& Line, qsizetype Colon) {
    const qsizetype semi = Line.indexOf(u';');
    if (semi < 0 || (Colon >= 0 && semi > Colon)) return QString();
    return Colon < 0 ? Line.mid(semi + 1) : Line.mid(semi + 1, Colon - semi - 1);
}

QString ICalValueAt(const QString& Line, qsizetype Colon) {
    return Colon < 0 ? Line : Line.mid(Colon + 1);
}

// Parameters split at ";" outside double quotes.
// Calls Part with each parameter as a view; false from Part stops.
template <class TPart> void ICalEachParam(QStringView Params, TPart&& Part) {
    if (Params.isEmpty()) return;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Params.size(); ++i) {
        const QChar c = Params[i];
        if (c == u'"') quoted = !quoted;
        if (c == u';' && !quoted) {
            if (!Part(Params.mid(start, i - start))) return;
            start = i + 1;
        }
    }
    Part(Params.mid(start));
}

bool ICalParamNameChar(QChar C) {
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'-';
}

bool ICalControl(QChar C) {
    return (C.unicode() < 0x20 && C != u'\t') || C.unicode() == 0x7F;
}

// One parameter as RFC 5545 3.1 has it: a name, "=" and a list of values,
// each plain (no control, DQUOTE, ";", ":", ",") or in double quotes.
bool ICalWellFormedParam(QStringView Param) {
    qsizetype i = 0;
    const qsizetype n = Param.size();
    while (i < n && ICalParamNameChar(Param[i])) ++i;
    if (i == 0 || i >= n || Param[i] != u'=') return false;
    do {
        ++i;
        if (i < n && Param[i] == u'"') {
            for (++i; i < n && Param[i] != u'"'; ++i)
                if (ICalControl(Param[i])) return false;
            if (i >= n) return false;
            ++i;
        } else {
            while (i < n && Param[i] != u',') {
                const QChar c = Param[i];
                if (c == u'"' || c == u';' || c == u':' || ICalControl(c)) return false;
                ++i;
            }
        }
    } while (i < n && Param[i] == u',');
    return i == n;
}

// RFC 5545 allows no control character but HTAB in a value: a value taken
// over as it was read loses the others when it is written.
QString ICalPlainValue(const QString& Value) {
    if (std::none_of(Value.begin(), Value.end(), ICalControl)) return Value;
    QString out = Value;
    out.removeIf(ICalControl);
    return out;
}

QString ICalUnquoted(const QString& Value) {
    if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
        return Value.mid(1, Value.size() - 2);
    return Value;
}

// The TEXT escapes undone (used for a CN read back from a line).
QString ICalUnescapedView(QStringView Value) {
    QString out;
    out.reserve(Value.size());
    const QStringView value(Value);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const qsizetype slash = Value.indexOf(u'\\', i);
        if (slash < 0) {
            out += value.mid(i);
            break;
        }
        out += value.mid(i, slash - i);
        i = slash;
        if (++i >= Value.size()) break;
        const QChar n = Value[i];
        if (n == u'n' || n == u'N')
            out += QLatin1String("\r\n");
        else if (n != u'r' && n != u'R')
            out += n;
    }
    return out;
}

QString ICalUnescapedText(const QString& Value) {
    if (!Value.contains(u'\\')) return Value;
    return ICalUnescapedView(Value);
}

// Whole milliseconds: a day fraction read back from the database is not exact.
qint64 ICalMSecs(TDateTime Value) {
    return qint64(std::llround(Value.Value() * 86400000.0));
}

bool ICalHasTimeOfDay(TDateTime Value) {
    const qint64 ms = ICalMSecs(Value);
    return ms % 86400000 != 0;
}

QString ICalDateText(TDateTime Value) {
    int y, m, d;
    TDateTime(std::floor(Value.Value() + 0.5 / 86400000.0)).DecodeDate(y, m, d);
    return QStringLiteral("%1%2%3")
        .arg(y, 4, 10, QChar(u'0'))
        .arg(m, 2, 10, QChar(u'0'))
        .arg(d, 2, 10, QChar(u'0'));
}

int ICalUtf8Length(char32_t Code) {
    if (Code < 0x80) return 1;
    if (Code < 0x800) return 2;
    if (Code < 0x10000) return 3;
    return 4;
}

const char* const ICalStatWords[] = {"NEEDS-ACTION", "ACCEPTED",  "DECLINED",  "TENTATIVE",
                                     "DELEGATED",    "COMPLETED", "IN-PROCESS"};

// The CLASS line, a literal (no string made per component).
QString ICalClassLine(int Private) {
    switch (Private) {
    case 1: return QStringLiteral("CLASS:PRIVATE");
    case 2: return QStringLiteral("CLASS:CONFIDENTIAL");
    default: return QStringLiteral("CLASS:PUBLIC");
    }
}

// "BEGIN:" or "END:" and a component's name, literals for the model's own.
QString ICalBeginLine(const QString& Name) {
    if (Name == QLatin1String("VEVENT")) return QStringLiteral("BEGIN:VEVENT");
    if (Name == QLatin1String("VTODO")) return QStringLiteral("BEGIN:VTODO");
    if (Name == QLatin1String("VALARM")) return QStringLiteral("BEGIN:VALARM");
    return QStringLiteral("BEGIN:") + Name;
}

QString ICalEndLine(const QString& Name) {
    if (Name == QLatin1String("VEVENT")) return QStringLiteral("END:VEVENT");
    if (Name == QLatin1String("VTODO")) return QStringLiteral("END:VTODO");
    if (Name == QLatin1String("VALARM")) return QStringLiteral("END:VALARM");
    return QStringLiteral("END:") + Name;
}

// A date or date-time; one before 1901 reads as 0: the model writes values
// of under 365 days as durations, and day serials before 30.12.1899 count
// their time of day backwards, so neither comes back as it was read.
TDateTime ICalInstant(const QString& Line) {
    const TDateTime value = GetICalTimeValue(Line);
    return value.Value() < 365 ? TDateTime(0) : value;
}

// The line's TZID, double quotes removed.
QString ICalLineZoneID(const QString& Line) {
    QString id = GetICalParam(GetICalParams(Line), QStringLiteral("TZID"));
    id.remove(u'"');
    return id;
}

QString ICalWallText(const QDateTime& Wall) {
    const QDate d = Wall.date();
    const QTime t = Wall.time();
    return QStringLiteral("%1%2%3T%4%5%6")
        .arg(d.year(), 4, 10, QChar(u'0'))
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'));
}

// LocalToUTC, from the thread's cached offsets where no zone change lies
// within a day either side (a feed writes thousands of times); near a
// change the zone itself decides, as LocalToUTC does.
TDateTime ICalLocalToUTC(TDateTime Local) {
    if (Local.IsEmpty()) return Local;
    const qint64 local = Local.ToEpochMSecs();
    constexpr qint64 reach = qint64(26) * 3600 * 1000;
    TLocalZone& zone = TLocalZone::ForThread();
    const int before = zone.CachedOffsetAtUTC(local - reach);
    if (zone.CachedOffsetAtUTC(local + reach) != before) return LocalToUTC(Local);
    return TDateTime::FromEpochMSecs(local - qint64(before) * 1000);
}

// Milliseconds rounded to the nearest whole second; before 1970 they are
// negative, and division alone would round those towards 1970.
qint64 ICalWholeSecond(qint64 MSecs) {
    const qint64 q = MSecs + 500;
    qint64 r = q % 1000;
    if (r < 0) r += 1000;
    return q - r;
}

// A local time as its own wall time (floating), whole seconds.
QString ICalLocalWallText(TDateTime Local) {
    const qint64 ms = ICalWholeSecond(Local.ToEpochMSecs());
    return ICalWallText(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

// A local time as the wall time of Zone, whole seconds.
QString ICalZoneWallText(TDateTime Local, const QTimeZone& Zone) {
    const qint64 ms = ICalWholeSecond(ICalLocalToUTC(Local).ToEpochMSecs());
    return ICalWallText(QDateTime::fromMSecsSinceEpoch(ms, Zone));
}

// "+hhmm", with seconds ("+hhmmss") where the offset has them (local mean
// times of old years).
QString ICalOffsetText(int Seconds) {
    const int total = std::abs(Seconds);
    QString text = QStringLiteral("%1%2%3")
                       .arg(QChar(Seconds < 0 ? u'-' : u'+'))
                       .arg(total / 3600, 2, 10, QChar(u'0'))
                       .arg(total / 60 % 60, 2, 10, QChar(u'0'));
    if (total % 60 != 0) text += QStringLiteral("%1").arg(total % 60, 2, 10, QChar(u'0'));
    return text;
}

const char* const ICalDayWords[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The observances of a zone over the given years: one STANDARD and one
// DAYLIGHT component with a yearly rule when every transition of its kind
// follows the same rule (as the zones of Europe and America do), else each
// transition as a component of its own.
void ICalWriteTimeZone(QStringList& Out, const QTimeZone& Zone, int FromYear, int ToYear) {
    Out << QStringLiteral("BEGIN:VTIMEZONE") << QStringLiteral("TZID:") + QString::fromUtf8(Zone.id());
    const QDateTime from(QDate(FromYear, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(ToYear, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    const QTimeZone::OffsetDataList transitions = Zone.transitions(from, to);
    if (transitions.isEmpty()) {
        const QString offset = ICalOffsetText(Zone.offsetFromUtc(from));
        Out << QStringLiteral("BEGIN:STANDARD") << QStringLiteral("DTSTART:19700101T000000")
            << QStringLiteral("TZOFFSETFROM:") + offset << QStringLiteral("TZOFFSETTO:") + offset
            << QStringLiteral("END:STANDARD");
        Out << QStringLiteral("END:VTIMEZONE");
        return;
    }
    struct TObservance {
        QDateTime Wall; // local time before the change
        int From, To;
    };
    std::vector<TObservance> kinds[2];
    for (const QTimeZone::OffsetData& t : transitions) {
        const int before = Zone.offsetFromUtc(t.atUtc.addSecs(-1));
        const QDateTime wall = t.atUtc.toUTC().addSecs(before).toTimeZone(QTimeZone::utc());
        kinds[t.daylightTimeOffset != 0 ? 1 : 0].push_back({QDateTime(wall.date(), wall.time(), QTimeZone::utc()),
                                                             before, t.offsetFromUtc});
    }
    for (int k = 0; k < 2; ++k) {
        const std::vector<TObservance>& list = kinds[k];
        if (list.empty()) continue;
        const QString begin = k ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
        const TObservance& first = list.front();
        auto nth = [](const QDate& d) { return (d.day() - 1) / 7 + 1; };
        auto last = [](const QDate& d) { return d.day() + 7 > d.daysInMonth(); };
        bool allLast = true, sameNth = true, same = true;
        for (const TObservance& o : list) {
            const QDate d = o.Wall.date();
            same = same && d.month() == first.Wall.date().month() && d.dayOfWeek() == first.Wall.date().dayOfWeek() &&
                   o.Wall.time() == first.Wall.time() && o.From == first.From && o.To == first.To;
            allLast = allLast && last(d);
            sameNth = sameNth && nth(d) == nth(first.Wall.date());
        }
        if (same && (allLast || sameNth)) {
            const QDate d = first.Wall.date();
            Out << QStringLiteral("BEGIN:") + begin << QStringLiteral("DTSTART:") + ICalWallText(first.Wall)
                << QStringLiteral("TZOFFSETFROM:") + ICalOffsetText(first.From)
                << QStringLiteral("TZOFFSETTO:") + ICalOffsetText(first.To)
                << QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=%1;BYDAY=%2%3")
                       .arg(d.month())
                       .arg(allLast ? -1 : nth(d))
                       .arg(QLatin1String(ICalDayWords[d.dayOfWeek() - 1]))
                << QStringLiteral("END:") + begin;
            continue;
        }
        for (const TObservance& o : list)
            Out << QStringLiteral("BEGIN:") + begin << QStringLiteral("DTSTART:") + ICalWallText(o.Wall)
                << QStringLiteral("TZOFFSETFROM:") + ICalOffsetText(o.From)
                << QStringLiteral("TZOFFSETTO:") + ICalOffsetText(o.To) << QStringLiteral("END:") + begin;
    }
    Out << QStringLiteral("END:VTIMEZONE");
}

// The year of a rule's UNTIL, 0 without one.
int ICalUntilYear(const QString& Rule) {
    const qsizetype at = Rule.indexOf(QLatin1String("UNTIL="), 0, Qt::CaseInsensitive);
    if (at < 0) return 0;
    bool ok = false;
    const int year = Rule.mid(at + 6, 4).toInt(&ok);
    return ok ? year : 0;
}

// GetICalPropName into a string the caller keeps across lines, so that the
// walk over a component's lines makes no string per line.
void ICalPropNameInto(const QString& Line, QString& Name) {
    const QChar* chars = Line.constData();
    const qsizetype n = Line.size();
    qsizetype end = 0;
    qsizetype dot = -1;
    for (; end < n && chars[end] != u';' && chars[end] != u':'; ++end)
        if (dot < 0 && chars[end] == u'.') dot = end;
    if (end == n || (chars[end] != u':' && !QStringView(Line).mid(end).contains(u':'))) {
        Name.resize(0);
        return;
    }
    const qsizetype from = dot + 1;
    Name.resize(end - from);
    QChar* out = Name.data();
    for (qsizetype i = from; i < end; ++i) {
        char16_t c = chars[i].unicode();
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        out[i - from] = QChar(c);
    }
}

// Text.toUpper() == Upper (an upper-case ASCII word) without making the
// upper-case copy where the text is ASCII.
bool ICalUpperIs(QStringView Text, QLatin1StringView Upper) {
    if (std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return Text.toString().toUpper() == Upper;
    if (Text.size() != Upper.size()) return false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        char16_t c = Text[i].unicode();
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (c != Upper[i].unicode()) return false;
    }
    return true;
}

} // namespace

QStringView ICalValueView(const QString& Line) {
    const qsizetype colon = ICalValueColon(Line);
    return colon < 0 ? QStringView(Line) : QStringView(Line).mid(colon + 1);
}

// --- Content lines and values --------------------------------------------------

QString GetICalPropName(const QString& Line) {
    QString name;
    ICalPropNameInto(Line, name);
    return name;
}

QString GetICalText(const QString& Line) {
    // Control characters cannot be written again (see EscapeICalText).
    const qsizetype colon = ICalValueColon(Line);
    const QStringView value = colon < 0 ? QStringView(Line) : QStringView(Line).mid(colon + 1);
    // One string made per value, from the view into the line.
    const QString text = std::any_of(value.begin(), value.end(), ICalControl)
                             ? ICalUnescapedText(ICalPlainValue(value.toString()))
                         : value.contains(u'\\') ? ICalUnescapedView(value)
                                                  : value.toString();
    // Most text lines have no parameters: nothing to look for.
    if (!Line.contains(u';')) return text;
    const QString params = ICalParamsAt(Line, colon).toUpper();
    if (!params.contains(QLatin1String("ENCODING=QUOTED-PRINTABLE"))) return text;
    const QByteArray bytes = QuotedPrintableDecode(text).toLatin1();
    if (params.contains(QLatin1String("CHARSET=UTF-8"))) return QString::fromUtf8(bytes);
    return DecodeUtf8OrWindows1252(bytes);
}

int ICalIntValue(const QString& Line) {
    bool ok = false;
    const int value = GetICalValue(Line).trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString GetICalParams(const QString& Line) {
    return ICalParamsAt(Line, ICalValueColon(Line));
}

QString GetICalValue(const QString& Line) {
    return ICalValueAt(Line, ICalValueColon(Line));
}

QString GetICalParam(const QString& Params, const QString& Name) {
    QString value;
    ICalEachParam(Params, [&](QStringView part) {
        const qsizetype eq = part.indexOf(u'=');
        if ((eq < 0 ? part : part.left(eq)).compare(Name, Qt::CaseInsensitive) != 0) return true;
        if (eq >= 0) value = ICalUnquoted(part.mid(eq + 1).toString());
        return false;
    });
    return value;
}

QString SetICalParam(const QString& Params, const QString& Name, const QString& Value) {
    const QString entry = Name + u'=' + Value;
    // The span of the first parameter of that name, replaced in one piece.
    qsizetype from = -1, length = 0;
    ICalEachParam(Params, [&](QStringView part) {
        const qsizetype eq = part.indexOf(u'=');
        if ((eq < 0 ? part : part.left(eq)).compare(Name, Qt::CaseInsensitive) != 0) return true;
        from = part.data() - Params.constData();
        length = part.size();
        return false;
    });
    if (from >= 0) return QString(Params).replace(from, length, entry);
    return Params.isEmpty() ? entry : Params + u';' + entry;
}

namespace {
bool ICalNeedsEscape(QChar c) {
    return c == u'\\' || c == u';' || c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// EscapeICalText of Text appended to Out.
void ICalAppendEscapedText(QString& Out, const QString& Text) {
    QString& out = Out;
    const QStringView text(Text);
    qsizetype run = 0; // start of the characters copied as they are
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != u'\\' && c != u';' && c != u',' && !ICalControl(c)) continue;
        out += text.mid(run, i - run);
        run = i + 1;
        if (c == u'\r') {
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') run = ++i + 1;
            out += QLatin1String("\\n");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        }
        // Other control characters are not writable in a value (RFC 5545 3.1).
    }
    out += text.mid(run);
}
} // namespace

QString UnescapeICalText(const QString& Text) {
    return ICalUnescapedText(Text);
}

QString EscapeICalText(const QString& Text) {
    if (std::none_of(Text.begin(), Text.end(), ICalNeedsEscape)) return Text;
    QString out;
    out.reserve(Text.size() + 16);
    ICalAppendEscapedText(out, Text);
    return out;
}

QString ICalQuotedParamText(const QString& Text) {
    // Copied only when a character must change.
    if (std::none_of(Text.begin(), Text.end(),
                     [](QChar c) { return c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return Text;
    QString out = Text;
    for (QChar& c : out) {
        if (c == u'"')
            c = u'\'';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return out;
}

namespace {
// A name in double quotes as a parameter value (CN) appended to Out: as
// ICalQuotedParamText, with backslashes doubled, since it is read back as text.
void ICalAppendQuotedName(QString& Out, const QString& Name) {
    Out += u'"';
    for (const QChar c : Name) {
        if (c == u'"')
            Out += u'\'';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            Out += u' ';
        else if (c == u'\\')
            Out += QLatin1StringView("\\\\");
        else
            Out += c;
    }
    Out += u'"';
}
} // namespace

QString ICalParamValue(const QString& Text) {
    for (const QChar c : Text)
        if (c == u';' || c == u':' || c == u',' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return u'"' + ICalQuotedParamText(Text) + u'"';
    return Text;
}

QString ICalCharsetParam(const QString& Text) {
    for (const QChar c : Text)
        if (c.unicode() > 0x7F) return QStringLiteral(";CHARSET=UTF-8");
    return QString();
}

QString MakeICalTextLine(const QString& Name, const QString& Text) {
    // Built in one string: a feed writes a few of these per event.
    QString out;
    out.reserve(Name.size() + 16 + Text.size() + Text.size() / 8);
    // iCalendar 2.0 is UTF-8 throughout: CHARSET is no parameter of it.
    out += Name;
    out += u':';
    ICalAppendEscapedText(out, Text);
    return out;
}

namespace {
// DurationToICal appended to Out, digits written in place: an alarm of
// every event of a feed has one.
void ICalAppendDuration(QString& Out, double Days) {
    char text[96];
    int at = 0;
    if (Days < 0) {
        text[at++] = '-';
        Days = -Days;
    }
    text[at++] = 'P';
    const int bare = at;
    auto number = [&](qint64 Value, char Unit) {
        at += std::snprintf(text + at, sizeof text - at - 8, "%lld%c", static_cast<long long>(Value), Unit);
    };
    // Against rounding losses of the day fraction.
    Days += 1.0 / 86400000.0;
    const qint64 weeks = qint64(Days / 7);
    if (weeks != 0) number(weeks, 'W');
    Days -= double(weeks) * 7;
    const qint64 days = qint64(Days);
    if (days != 0) number(days, 'D');
    double rest = (Days - double(days)) * 24;
    const int hours = int(rest);
    rest = (rest - hours) * 60;
    const int minutes = int(rest);
    const int seconds = int(std::lround((rest - minutes) * 60));
    if (hours != 0 || minutes != 0 || seconds != 0) {
        text[at++] = 'T';
        if (hours != 0) number(hours, 'H');
        if (minutes != 0) number(minutes, 'M');
        if (seconds != 0) number(seconds, 'S');
    }
    // A bare "P" is no duration; zero is written as zero seconds.
    if (at == bare) {
        text[at++] = 'T';
        text[at++] = '0';
        text[at++] = 'S';
    }
    Out += QLatin1StringView(text, at);
}
} // namespace

QString DurationToICal(double Days) {
    QString out;
    out.reserve(16);
    ICalAppendDuration(out, Days);
    return out;
}

namespace {
// DateTimeToICalUTC appended to Out.
void ICalAppendUTC(QString& Out, TDateTime Value) {
    if (Value.IsEmpty()) return;
    // Whole seconds, rounded, before the zone conversion.
    const qint64 ms = ICalWholeSecond(ICalMSecs(ICalLocalToUTC(Value)));
    const TDateTime utc(double(ms) / 86400000.0);
    int y, mo, d, h, mi, s, msec;
    utc.DecodeDate(y, mo, d);
    utc.DecodeTime(h, mi, s, msec);
    // Written digit by digit: a feed writes several of these per event.
    // Fields out of their width (years beyond 9999) keep every digit.
    if (y < 0 || y > 9999) {
        char text[48];
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", y, mo, d, h, mi, s);
        Out += QLatin1String(text);
        return;
    }
    char16_t text[16];
    auto two = [](char16_t* At, int Value) {
        At[0] = char16_t(u'0' + Value / 10 % 10);
        At[1] = char16_t(u'0' + Value % 10);
    };
    two(text, y / 100);
    two(text + 2, y % 100);
    two(text + 4, mo);
    two(text + 6, d);
    text[8] = u'T';
    two(text + 9, h);
    two(text + 11, mi);
    two(text + 13, s);
    text[15] = u'Z';
    Out.append(reinterpret_cast<const QChar*>(text), 16);
}

// Head + DateTimeToICalUTC(Value), made as one string.
QString ICalUTCLine(QStringView Head, TDateTime Value) {
    QString out;
    out.reserve(Head.size() + 16);
    out += Head;
    ICalAppendUTC(out, Value);
    return out;
}
} // namespace

namespace {
QString ICalDurationLine(QStringView Head, double Days) {
    QString out;
    out.reserve(Head.size() + 16);
    out += Head;
    ICalAppendDuration(out, Days);
    return out;
}
} // namespace

QString DateTimeToICalUTC(TDateTime Value) {
    QString out;
    ICalAppendUTC(out, Value);
    return out;
}

QString DateTimeToICal(TDateTime Value) {
    if (std::fabs(Value.Value()) < 365) return DurationToICal(Value.Value());
    if (ICalHasTimeOfDay(Value)) return DateTimeToICalUTC(Value);
    return ICalDateText(Value);
}

bool ICalAllDay(TDateTime Start, TDateTime End) {
    return !ICalHasTimeOfDay(Start) && (End.IsEmpty() || !ICalHasTimeOfDay(End));
}

namespace {
QString ICalContinuation(QStringView Piece) {
    QString out;
    out.reserve(Piece.size() + 1);
    out += u' ';
    out += Piece;
    return out;
}
} // namespace

namespace {
// FoldICalLines of one line longer than 25 characters: its physical lines
// appended to Out, the line itself moved over when it needs no fold.
void ICalFoldLineInto(QString& Line, QStringList& Out) {
    const bool ascii = std::all_of(Line.begin(), Line.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // One octet a character: 75, then 74 after each blank.
        if (Line.size() <= 75) {
            Out << std::move(Line);
            return;
        }
        Out << Line.left(75);
        for (qsizetype at = 75; at < Line.size(); at += 74)
            Out << ICalContinuation(QStringView(Line).mid(at, 74));
        return;
    }
    // Cut only between code points, so no UTF-8 sequence is split; the
    // pieces are cut from the line, never inserted into the list.
    qsizetype start = 0;
    int octets = 0;
    bool folded = false;
    for (qsizetype i = 0; i < Line.size();) {
        char32_t code = Line[i].unicode();
        qsizetype units = 1;
        if (Line[i].isHighSurrogate() && i + 1 < Line.size() && Line[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(Line[i], Line[i + 1]);
            units = 2;
        }
        const int len = ICalUtf8Length(code);
        if (octets + len > 75) {
            Out << (folded ? ICalContinuation(QStringView(Line).mid(start, i - start)) : Line.left(i));
            folded = true;
            start = i;
            octets = 1;
        }
        octets += len;
        i += units;
    }
    Out << (folded ? ICalContinuation(QStringView(Line).mid(start)) : std::move(Line));
}
} // namespace

void FoldICalLines(QStringList& Lines) {
    QStringList out;
    // Room for a feed's folded descriptions and attendees: one list, not regrown.
    out.reserve(Lines.size() + Lines.size() / 2);
    // Lines that stay as they are are moved over, not copied.
    for (QString& line : Lines) {
        if (line.size() * 3 <= 75)
            out << std::move(line);
        else
            ICalFoldLineInto(line, out);
    }
    Lines = std::move(out);
}

void AppendICalLine(QString& Out, const QString& Line) {
    const QLatin1StringView crlf("\r\n");
    if (Line.size() * 3 <= 75) {
        Out += Line;
        Out += crlf;
        return;
    }
    QStringList physical;
    QString line = Line;
    ICalFoldLineInto(line, physical);
    for (const QString& piece : std::as_const(physical)) {
        Out += piece;
        Out += crlf;
    }
}

QString ICalLinesText(const QStringList& Lines) {
    QString out;
    qsizetype size = 0;
    for (const QString& line : Lines) size += line.size() + 2 + line.size() / 74 * 3;
    out.reserve(size);
    for (const QString& line : Lines) AppendICalLine(out, line);
    return out;
}

QString ICalOrganizerLine(const QString& Name, const QString& EMail) {
    if (EMail.isEmpty()) return QString();
    // The name is read back as text: its backslashes doubled, as for attendees.
    QString line;
    line.reserve(Name.size() + EMail.size() + 32);
    line += QLatin1StringView("ORGANIZER");
    if (!Name.isEmpty()) {
        line += QLatin1StringView(";CN=");
        ICalAppendQuotedName(line, Name);
    }
    line += QLatin1StringView(":mailto:");
    line += ICalPlainValue(EMail);
    return line;
}

QString ICalAttendeeLine(const QString& Params, const QString& EMail) {
    QString line;
    line.reserve(Params.size() + EMail.size() + 20);
    line += QLatin1String("ATTENDEE");
    if (!Params.isEmpty()) {
        line += u';';
        line += Params;
    }
    // A calendar address is a URI, not TEXT: no backslash escapes.
    line += QLatin1String(":mailto:");
    line += ICalPlainValue(EMail);
    return line;
}

QString ICalKeptPropertyLine(const QString& Line) {
    const qsizetype colon = ICalValueColon(Line);
    if (colon < 0) return ICalPlainValue(Line);
    const QString head = Line.left(colon);
    const QString type = GetICalParam(ICalParamsAt(Line, colon), QStringLiteral("VALUE"));
    const QString value = Line.mid(colon + 1);
    if (!type.isEmpty() && type.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) != 0)
        return head + u':' + ICalPlainValue(value);
    return head + u':' + EscapeICalText(value);
}

void SetICalEndLine(QStringList& Lines, qsizetype Begin, const QString& EndLine) {
    int depth = 0;
    QString name;
    for (qsizetype i = Begin + 1; i < Lines.size();) {
        ICalPropNameInto(Lines[i], name);
        if (name == QLatin1String("BEGIN")) {
            ++depth;
        } else if (name == QLatin1String("END")) {
            if (depth-- == 0) break;
        } else if (depth == 0 && (name == QLatin1String("DTEND") || name == QLatin1String("DURATION"))) {
            Lines.removeAt(i);
            continue;
        }
        ++i;
    }
    Lines.insert(std::min(Begin + 1, Lines.size()), EndLine);
}

namespace {
// ICalCommaText appended to Out.
void ICalAppendCommaText(QString& Out, const QStringList& Items) {
    // Quotes around an entry would show as part of its name elsewhere; an
    // escaped comma keeps the entry whole.
    bool first = true;
    for (const QString& item : Items) {
        if (!first) Out += u',';
        first = false;
        // An entry that itself starts and ends with a double quote would lose
        // them on reading: enclosed, its quotes doubled, as older files had it.
        // So is one with blanks at its ends, which reading trims otherwise.
        const bool enclosed = item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"');
        if (enclosed || (!item.isEmpty() && (item.front().isSpace() || item.back().isSpace()))) {
            Out += u'"';
            ICalAppendEscapedText(Out, QString(item).replace(QLatin1String("\""), QLatin1String("\"\"")));
            Out += u'"';
        } else {
            ICalAppendEscapedText(Out, item);
        }
    }
}

// The CATEGORIES line of a component.
QString ICalCategoriesLine(const QStringList& Items) {
    QString line;
    line.reserve(16 + Items.size() * 16);
    line += QLatin1StringView("CATEGORIES:");
    ICalAppendCommaText(line, Items);
    return line;
}
} // namespace

QString ICalCommaText(const QStringList& Items) {
    QString out;
    ICalAppendCommaText(out, Items);
    return out;
}

namespace {
QStringList ICalCommaListOf(QStringView Text) {
    // Control characters cannot be written again (see EscapeICalText).
    if (std::any_of(Text.begin(), Text.end(), ICalControl)) return ICalCommaList(Text.toString());
    const QStringView Value = Text;
    QStringList out;
    qsizetype start = 0;
    auto flush = [&](qsizetype End) {
        const QStringView raw = Value.mid(start, End - start).trimmed();
        // Blanks around an entry do not count, escaped or not.
        QString entry = raw.contains(u'\\') ? ICalUnescapedView(raw).trimmed() : raw.toString();
        // Older writers put entries holding blanks or commas in double
        // quotes and doubled their own.
        if (entry.size() >= 2 && entry.startsWith(u'"') && entry.endsWith(u'"'))
            entry = entry.mid(1, entry.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        if (!entry.isEmpty()) out << entry;
    };
    // Entries end at commas that no backslash escapes.
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == u'\\' && i + 1 < Value.size()) {
            ++i;
            continue;
        }
        if (c == u',') {
            flush(i);
            start = i + 1;
        }
    }
    flush(Value.size());
    return out;
}
} // namespace

QStringList ICalCommaList(const QString& Text) {
    if (std::none_of(Text.begin(), Text.end(), ICalControl)) return ICalCommaListOf(Text);
    return ICalCommaListOf(ICalPlainValue(Text));
}

// --- TParticipant ----------------------------------------------------------------

// What reading "ATTENDEE:mailto:" gives: the members' defaults, without
// parsing a line for every attendee made.
TParticipant::TParticipant() = default;

bool TParticipant::SetiCalStr(const QString& Line) {
    const qsizetype colon = ICalValueColon(Line);
    if (colon < 0) {
        LogDiagnosticLine(QStringLiteral("iCalendar"),
                          QStringLiteral("An attendee without an address was left out: %1").arg(Line.left(120)));
        return false;
    }
    FParams = ICalParamsAt(Line, colon);
    // A quote left open ends with the parameters; closed here, so that the
    // line is written back well-formed.
    if (FParams.count(u'"') % 2 != 0) FParams += u'"';
    // Parameters kept for writing back must keep the grammar themselves; a
    // TZID would need a VTIMEZONE the document does not have (and means
    // nothing on an address).
    auto keep = [](QStringView part) {
        return ICalWellFormedParam(part) && !part.startsWith(QLatin1String("TZID="), Qt::CaseInsensitive);
    };
    // The first kept CN, ROLE and PARTSTAT, found in the same walk.
    QStringView cn, role, stat;
    bool hasCN = false, hasRole = false, hasStat = false;
    bool all = true;
    QStringList kept;
    ICalEachParam(FParams, [&](QStringView part) {
        if (!keep(part)) {
            if (all) {
                // The parameters before this one are kept as they were.
                all = false;
                ICalEachParam(FParams, [&](QStringView before) {
                    if (before.data() == part.data()) return false;
                    kept << before.toString();
                    return true;
                });
            }
            return true;
        }
        if (!all) kept << part.toString();
        const qsizetype eq = part.indexOf(u'=');
        const QStringView name = part.left(eq);
        const QStringView value = part.mid(eq + 1);
        if (!hasCN && name.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0) {
            cn = value;
            hasCN = true;
        } else if (!hasRole && name.compare(QLatin1String("ROLE"), Qt::CaseInsensitive) == 0) {
            role = value;
            hasRole = true;
        } else if (!hasStat && name.compare(QLatin1String("PARTSTAT"), Qt::CaseInsensitive) == 0) {
            stat = value;
            hasStat = true;
        }
        return true;
    });
    MailTo = ICalPlainValue(ICalValueAt(Line, colon));
    if (MailTo.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) MailTo.remove(0, 7);
    auto unquoted = [](QStringView Value) {
        if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"')) return Value.mid(1, Value.size() - 2);
        return Value;
    };
    CommonName = ICalUnescapedText(unquoted(cn).toString());
    role = unquoted(role);
    PartRole = ICalUpperIs(role, QLatin1String("OPT-PARTICIPANT")) ? cprOptional
               : ICalUpperIs(role, QLatin1String("CHAIR"))         ? cprChair
               : ICalUpperIs(role, QLatin1String("NON-PARTICIPANT")) ? cprNone
                                                                     : cprRequired;
    stat = unquoted(stat);
    PartStat = cpsNeedsAction;
    for (int i = 1; i <= int(cpsInProcess); ++i)
        if (ICalUpperIs(stat, QLatin1String(ICalStatWords[i]))) PartStat = TPartStat(i);
    // Views into FParams end here.
    if (!all) FParams = kept.join(u';');
    return true;
}

QString TParticipant::GetiCalStr() {
    // The name is read back as text, so its backslashes are doubled; other
    // text escapes would show in readers that take the quoted value as it is.
    // SetICalParam of CN, ROLE, PARTSTAT and RSVP in turn, in one walk over
    // the parameters: each replaces the first parameter of its name, or is
    // appended in that order. The entries keep their quotes balanced, so
    // none of them changes where the others are found.
    const QLatin1String names[] = {QLatin1String("CN"), QLatin1String("ROLE"), QLatin1String("PARTSTAT"),
                                   QLatin1String("RSVP")};
    // Views of literals where the entry is fixed: no string made for them.
    static constexpr const char16_t* roleEntries[] = {u"ROLE=REQ-PARTICIPANT", u"ROLE=OPT-PARTICIPANT",
                                                      u"ROLE=CHAIR", u"ROLE=NON-PARTICIPANT"};
    static constexpr const char16_t* statEntries[] = {u"PARTSTAT=NEEDS-ACTION", u"PARTSTAT=ACCEPTED",
                                                      u"PARTSTAT=DECLINED",     u"PARTSTAT=TENTATIVE",
                                                      u"PARTSTAT=DELEGATED",    u"PARTSTAT=COMPLETED",
                                                      u"PARTSTAT=IN-PROCESS"};
    QString cn;
    if (!CommonName.isEmpty()) {
        cn.reserve(CommonName.size() + 8);
        cn += QLatin1StringView("CN=");
        ICalAppendQuotedName(cn, CommonName);
    }
    QStringView entries[4];
    entries[0] = cn;
    entries[1] = QStringView(roleEntries[PartRole]);
    entries[2] = QStringView(statEntries[PartStat]);
    if (PartStat == cpsNeedsAction) entries[3] = u"RSVP=TRUE";
    bool placed[4];
    for (int k = 0; k < 4; ++k)
        placed[k] = entries[k].isEmpty();
    QString params;
    params.reserve(FParams.size() + 64);
    bool first = true;
    auto add = [&](QStringView Part) {
        if (!first) params += u';';
        params += Part;
        first = false;
    };
    ICalEachParam(FParams, [&](QStringView part) {
        const qsizetype eq = part.indexOf(u'=');
        const QStringView name = eq < 0 ? part : part.left(eq);
        for (int k = 0; k < 4; ++k)
            if (!placed[k] && name.compare(names[k], Qt::CaseInsensitive) == 0) {
                placed[k] = true;
                add(entries[k]);
                return true;
            }
        add(part);
        return true;
    });
    for (int k = 0; k < 4; ++k)
        if (!placed[k]) add(entries[k]);
    FParams = std::move(params);
    return ICalAttendeeLine(FParams, MailTo);
}

QString TParticipant::FullString() const {
    return CommonName.isEmpty() ? MailTo : CommonName + QLatin1String(" <") + MailTo + u'>';
}

// --- TCalendarAttachment -------------------------------------------------------------

void TCalendarAttachment::LoadFromData(const QByteArray& Data, const QString& FileName) {
    QString base64 = Base64EncodeBytes(Data);
    base64.remove(u'\r');
    base64.remove(u'\n');
    FStr = QStringLiteral("ATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=application/octet-stream;FILENAME=") +
           ICalParamValue(FileName) + u':' + base64;
}

void TCalendarAttachment::LoadFromStream(QIODevice& Stream, const QString& FileName) {
    if (!Stream.isSequential()) Stream.seek(0);
    LoadFromData(Stream.readAll(), FileName);
}

QString TCalendarAttachment::URL() const {
    if (GetICalParams(FStr).toUpper().contains(QLatin1String("VALUE=BINARY"))) return QString();
    return GetICalValue(FStr);
}

QString TCalendarAttachment::FmtType() const {
    const QString params = GetICalParams(FStr);
    const QString type = GetICalParam(params, QStringLiteral("FMTTYPE"));
    return type.isEmpty() ? QStringLiteral("text/plain") : type;
}

QString TCalendarAttachment::FileName() const {
    const QString params = GetICalParams(FStr);
    const QString name = GetICalParam(params, QStringLiteral("FILENAME"));
    if (!name.isEmpty()) return name;
    const QString url = URL();
    if (url.isEmpty()) return QString();
    QString path = QUrl(url).path();
    if (path.isEmpty()) path = url;
    return path.section(u'/', -1);
}

QByteArray TCalendarAttachment::Data() const {
    const QString value = GetICalValue(FStr);
    if (!GetICalParams(FStr).toUpper().contains(QLatin1String("ENCODING=BASE64"))) return value.toUtf8();
    // Decoded as far as it is valid: the Base64 characters up to the first
    // other one, in whole groups of four.
    QByteArray clean;
    clean.reserve(value.size());
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') continue;
        const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                            c == u'+' || c == u'/' || c == u'=';
        if (!base64) break;
        clean.append(char(c));
    }
    // Padding ends the data with its group of four.
    const qsizetype pad = clean.indexOf('=');
    if (pad >= 0) clean.truncate(std::min(clean.size(), (pad + 3) / 4 * 4));
    clean.truncate(clean.size() - clean.size() % 4);
    return QByteArray::fromBase64(clean);
}

void TCalendarAttachment::SaveToStream(QIODevice& Stream) const {
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (!Stream.isSequential()) {
        Stream.seek(0);
    }
    Stream.write(Data());
    if (!Stream.isSequential()) Stream.seek(0);
}

// --- TCalendarObject -------------------------------------------------------------------

TCalendarObject::TCalendarObject(QString Name, TCalendar* Calendar)
    : FName(std::move(Name)), FCalendar(Calendar) {}

TCalendarObject::~TCalendarObject() = default;

TDateTime TCalendarObject::GetEndTime() const {
    if (!EndTime.IsEmpty()) return EndTime;
    // A span without a start, or one that runs backwards, gives no end.
    if (FDuration <= 0 || StartTime.IsEmpty()) return TDateTime(0);
    return TDateTime(StartTime.Value() + FDuration);
}

bool TCalendarObject::EndsAt(const QString& Line) const {
    QString name;
    ICalPropNameInto(Line, name);
    const QStringView value = ICalValueView(Line);
    if (name == QLatin1String("END")) return value == QLatin1String("VCALENDAR");
    return name == QLatin1String("BEGIN") &&
           (value == QLatin1String("VEVENT") || value == QLatin1String("VTODO") ||
            value == QLatin1String("VCALENDAR"));
}

void TCalendarObject::LoadFromLines(const QStringList& Strings, qsizetype& Index) {
    // The component's lines are one run of the list: found first, then
    // taken in one piece.
    const qsizetype from = Index + 1;
    qsizetype to = from;
    FirstLine = from;
    Unclosed = true;
    QString name;
    while (++Index < Strings.size()) {
        const QString& line = Strings[Index];
        // Only BEGIN and END lines (in any case) can end the component.
        const char16_t first = line.isEmpty() ? 0 : char16_t(line[0].unicode() | 0x20);
        if (first != u'b' && first != u'e') {
            ++to;
            continue;
        }
        ICalPropNameInto(line, name);
        if (name == QLatin1String("END") && ICalValueView(line) == FName) {
            Unclosed = false;
            break;
        }
        if (EndsAt(line)) {
            // Left for the caller's walk, which then sees this line.
            --Index;
            break;
        }
        ++to;
    }
    FStrings = Strings.mid(from, to - from);
    if (Index >= Strings.size()) Index = Strings.size() - 1;
    ReadProperties();
}

bool TCalendarObject::ReadCommonProperty(const QString& Name, const QString& Line) {
    if (Name == QLatin1String("DTSTART"))
        StartTime = ICalInstant(Line);
    else if (Name == QLatin1String("DTEND"))
        EndTime = ICalInstant(Line);
    else if (Name == QLatin1String("DURATION"))
        FDuration = GetICalTimeValue(Line).Value();
    else if (Name == QLatin1String("SUMMARY"))
        Summary = GetICalText(Line);
    else if (Name == QLatin1String("DESCRIPTION"))
        Description = GetICalText(Line);
    else if (Name == QLatin1String("LOCATION"))
        Location = GetICalText(Line);
    else if (Name == QLatin1String("ATTACH"))
        ObjectAttachments.push_back(std::make_unique<TCalendarAttachment>(Line));
    else if (Name == QLatin1String("ATTENDEE")) {
        auto participant = std::make_unique<TParticipant>();
        participant->SetiCalStr(Line);
        Participants.push_back(std::move(participant));
    } else if (Name == QLatin1String("ORGANIZER")) {
        // Read as an attendee is: the CN parameter and the address without
        // "mailto:", with quoted parameter values kept whole.
        TParticipant organizer;
        Organizer.clear();
        OrganizerEMail.clear();
        if (organizer.SetiCalStr(Line)) {
            Organizer = organizer.CommonName;
            OrganizerEMail = organizer.MailTo;
        }
    } else {
        return false;
    }
    return true;
}

void TCalendarObject::ReadAlarm(std::vector<std::unique_ptr<TCalendarAlarm>>& Alarms, qsizetype& Index) {
    if (ICalValueView(FStrings[Index]) != QLatin1String("VALARM")) return;
    auto alarm = std::make_unique<TCalendarAlarm>();
    alarm->LoadFromLines(FStrings, Index);
    Alarms.push_back(std::move(alarm));
}

void TCalendarObject::WriteToLines(QStringList& Strings) {
    WriteProperties();
    if (FStrings.isEmpty()) return;
    Strings << ICalBeginLine(FName);
    Strings << FStrings;
    Strings << ICalEndLine(FName);
}

QString TCalendarObject::PartList() const {
    QStringList parts;
    for (const auto& p : Participants)
        parts << p->FullString();
    return parts.join(QLatin1String(", "));
}

TParticipant* TCalendarObject::AddParticipant() {
    Participants.push_back(std::make_unique<TParticipant>());
    return Participants.back().get();
}

TParticipant* TCalendarObject::AddParticipant(const QString& Line) {
    auto participant = std::make_unique<TParticipant>();
    if (!participant->SetiCalStr(Line)) return nullptr;
    Participants.push_back(std::move(participant));
    return Participants.back().get();
}

void TCalendarObject::WriteOrganizer() {
    if (!OrganizerEMail.isEmpty()) FStrings << ICalOrganizerLine(Organizer, OrganizerEMail);
}

void TCalendarObject::WriteParticipants() {
    for (const auto& p : Participants)
        FStrings << p->GetiCalStr();
}

void TCalendarObject::WriteStartEnd(bool AllowEqualEnd, const QString& EndName, const QString& ZoneID,
                                    bool Floating) {
    const TDateTime end = (!EndTime.IsEmpty() || FDuration != 0) ? GetEndTime() : TDateTime(0);
    const QTimeZone zone = ICalTimeZone(ZoneID);
    auto timed = [&](const QString& Name, TDateTime Value) {
        if (zone.isValid())
            return Name + QLatin1String(";TZID=") + ICalParamValue(QString::fromUtf8(zone.id())) + u':' +
                   ICalZoneWallText(Value, zone);
        if (Floating) return Name + u':' + ICalLocalWallText(Value);
        QString line;
        line.reserve(Name.size() + 17);
        line += Name;
        line += u':';
        ICalAppendUTC(line, Value);
        return line;
    };
    if (StartTime.IsEmpty()) {
        if (!end.IsEmpty())
            FStrings << (ICalHasTimeOfDay(end) ? timed(EndName, end)
                                               : EndName + QLatin1String(";VALUE=DATE:") + ICalDateText(end));
        return;
    }
    const bool dates = ICalAllDay(StartTime, end);
    if (!dates) {
        FStrings << timed(QStringLiteral("DTSTART"), StartTime);
        if (!end.IsEmpty()) FStrings << timed(EndName, end);
        return;
    }
    FStrings << QStringLiteral("DTSTART;VALUE=DATE:") + ICalDateText(StartTime);
    if (end.IsEmpty()) return;
    double last = std::floor(end.Value() + 0.5 / 86400000.0);
    const double first = std::floor(StartTime.Value() + 0.5 / 86400000.0);
    // An all-day end is exclusive and after the start.
    if (!AllowEqualEnd && last <= first) last = first + 1;
    if (AllowEqualEnd && last < first) last = first;
    FStrings << EndName + QLatin1String(";VALUE=DATE:") + ICalDateText(TDateTime(last));
}

void TCalendarObject::WriteSequence() {
    if (!FCalendar) return;
    const QString method = FCalendar->Method();
    if (method == QLatin1String("REQUEST"))
        FStrings << QStringLiteral("SEQUENCE:0");
    else if (method == QLatin1String("CANCEL"))
        FStrings << QStringLiteral("SEQUENCE:1");
}

// --- TCalendarAlarm ------------------------------------------------------------------------

namespace {
// An ACTION value; the actions RFC 5545 names as literals, since every
// alarm of a feed has one.
QString ICalActionWord(QStringView Value) {
    if (Value == QLatin1String("DISPLAY")) return QStringLiteral("DISPLAY");
    if (Value == QLatin1String("AUDIO")) return QStringLiteral("AUDIO");
    if (Value == QLatin1String("EMAIL")) return QStringLiteral("EMAIL");
    return ICalPlainValue(Value.toString());
}
} // namespace

TCalendarAlarm::TCalendarAlarm() : TCalendarObject(QStringLiteral("VALARM"), nullptr) {}

bool TCalendarAlarm::EndsAt(const QString& Line) const {
    // An alarm without END stops at its component's end in the same way.
    return TCalendarObject::EndsAt(Line) || Line == QLatin1String("BEGIN:VALARM");
}

void TCalendarAlarm::ReadProperties() {
    QString name;
    for (const QString& line : FStrings) {
        ICalPropNameInto(line, name);
        if (name == QLatin1String("TRIGGER")) {
            Trigger = GetICalTimeValue(line).Value();
            // A year or more before the start reads as a time before 1901,
            // which the model does not keep (see ICalInstant).
            if (Trigger <= -365) Trigger = 0;
        } else if (name == QLatin1String("DURATION"))
            FDuration = GetICalTimeValue(line).Value();
        else if (name == QLatin1String("REPEAT"))
            FRepeat = ICalIntValue(line);
        else if (name == QLatin1String("ACTION"))
            Action = ICalActionWord(ICalValueView(line));
        else if (name == QLatin1String("DESCRIPTION"))
            Description = GetICalText(line);
        else if (name == QLatin1String("ATTACH"))
            Attach = ICalPlainValue(GetICalValue(line));
    }
}

void TCalendarAlarm::WriteProperties() {
    // Made to size once: a feed writes thousands of components.
    FStrings = QStringList();
    FStrings.reserve(6);
    if (std::fabs(Trigger) >= 365)
        FStrings << QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + DateTimeToICalUTC(TDateTime(Trigger));
    else if (Trigger != 0)
        FStrings << ICalDurationLine(u"TRIGGER:", Trigger);
    if (FDuration != 0) FStrings << ICalDurationLine(u"DURATION:", FDuration);
    if (FRepeat != 0) FStrings << QStringLiteral("REPEAT:") + QString::number(FRepeat);
    if (Action == QLatin1String("DISPLAY"))
        FStrings << QStringLiteral("ACTION:DISPLAY");
    else if (!Action.isEmpty())
        FStrings << QStringLiteral("ACTION:") + ICalPlainValue(Action);
    if (!Description.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (!Attach.isEmpty()) FStrings << QStringLiteral("ATTACH:") + ICalPlainValue(Attach);
}

// --- TCalendarEvent ------------------------------------------------------------------------

TCalendarEvent::TCalendarEvent(TCalendar* Calendar, TDateTime Stamp)
    : TCalendarObject(QStringLiteral("VEVENT"), Calendar), FDTStamp(Stamp.IsEmpty() ? TDateTime::Now() : Stamp) {}

TDateTime TCalendarEvent::RecurrenceIDAsDateTime() const {
    return RecurrenceID.isEmpty() ? TDateTime(0) : GetICalTimeValue(RecurrenceID);
}

namespace {
// The values of an EXDATE or RDATE line (a comma list), each read as the
// line's type.
void ICalReadExDates(const QString& Line, std::vector<TDateTime>& Out) {
    const qsizetype colon = Line.size() - GetICalValue(Line).size();
    const QString head = Line.left(colon);
    for (const QString& value : GetICalValue(Line).split(u',', Qt::SkipEmptyParts)) {
        // A PERIOD ("start/end" or "start/duration") by its start.
        const TDateTime t = ICalInstant(head + value.section(u'/', 0, 0).trimmed());
        if (!t.IsEmpty()) Out.push_back(t);
    }
}
} // namespace

namespace {

// The properties events and to-dos read alike (the same fields in both);
// false for any other.
template <class TItem>
bool ICalReadItemProperty(TItem& Item, const QString& Name, const QString& Line) {
    if (Name == QLatin1String("UID"))
        Item.UID = ICalPlainValue(GetICalValue(Line));
    else if (Name == QLatin1String("LAST-MODIFIED"))
        Item.LastModified = ICalInstant(Line);
    else if (Name == QLatin1String("CLASS")) {
        const QStringView c = ICalValueView(Line);
        Item.Private = c == QLatin1String("CONFIDENTIAL") ? 2 : c == QLatin1String("PRIVATE") ? 1 : 0;
    } else if (Name == QLatin1String("DTSTAMP")) {
        // RFC 5545 requires one: a bad value keeps the time of reading.
        if (const TDateTime stamp = ICalInstant(Line); !stamp.IsEmpty()) Item.FDTStamp = stamp;
    } else if (Name == QLatin1String("CATEGORIES"))
        Item.Categories = ICalCommaListOf(ICalValueView(Line));
    else if (Name == QLatin1String("RRULE"))
        Item.RepeatRule = ICalPlainValue(GetICalValue(Line));
    else
        return false;
    return true;
}

} // namespace

void TCalendarEvent::ReadProperties() {
    ObjectAttachments.clear();
    QString name;
    for (qsizetype i = 0; i < FStrings.size(); ++i) {
        const QString& line = FStrings[i];
        ICalPropNameInto(line, name);
        if (name.isEmpty() || !line.contains(u':')) {
            ++BadLines;
            continue;
        }
        if (ReadCommonProperty(name, line)) {
            if (name == QLatin1String("DTSTART")) {
                const QString zone = ICalLineZoneID(line);
                const QTimeZone tz = ICalTimeZone(zone);
                TimeZoneID = tz.isValid() && !StartTime.IsEmpty() ? QString::fromUtf8(tz.id()) : QString();
                // A timed value with neither a UTC "Z" nor a zone it names.
                const QStringView value = ICalValueView(line);
                FloatingTime = TimeZoneID.isEmpty() && !StartTime.IsEmpty() && value.contains(u'T') &&
                               !value.contains(u'Z') && !value.contains(u'P');
            }
            continue;
        }
        if (name == QLatin1String("BEGIN"))
            ReadAlarm(Alarms, i);
        else if (ICalReadItemProperty(*this, name, line))
            continue;
        else if (name == QLatin1String("EXDATE"))
            ICalReadExDates(line, ExDates);
        else if (name == QLatin1String("RDATE"))
            ICalReadExDates(line, RDates);
        else if (name == QLatin1String("STATUS"))
            Status = GetICalValue(line).trimmed().toUpper();
        else if (name == QLatin1String("RECURRENCE-ID")) {
            // The zone is not kept with the value: a zoned one as its instant.
            if (ICalTimeZone(ICalLineZoneID(line)).isValid())
                RecurrenceID = DateTimeToICalUTC(ICalInstant(line));
            else
                // A date or date-time, no TEXT: taken as it is, so that it is
                // written back the same.
                RecurrenceID = ICalPlainValue(GetICalValue(line));
        }
    }
}

void TCalendarEvent::SetRecurrenceIDAsDateTime(TDateTime Value) {
    RecurrenceID = Value.IsEmpty() ? QString() : DateTimeToICal(Value);
}

void TCalendarEvent::WriteProperties() {
    // Made to size once: a feed writes thousands of components.
    FStrings = QStringList();
    FStrings.reserve(qsizetype(16 + Participants.size() + ExDates.size() + Alarms.size() * 8 + ObjectAttachments.size()));
    WriteOrganizer();
    WriteParticipants();
    FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (!UID.isEmpty()) FStrings << QStringLiteral("UID:") + ICalPlainValue(UID);
    WriteSequence();
    FStrings << MakeICalTextLine(QStringLiteral("SUMMARY"), Summary);
    // The zone applies to a timed start only; the document writes its
    // VTIMEZONE on the same condition.
    const bool dates = !StartTime.IsEmpty() && ICalAllDay(StartTime, GetEndTime());
    const QString zoneID = StartTime.IsEmpty() || dates ? QString() : TimeZoneID;
    const bool floating = FloatingTime && !StartTime.IsEmpty() && !dates && !ICalTimeZone(zoneID).isValid();
    WriteStartEnd(false, QStringLiteral("DTEND"), zoneID, floating);
    FStrings << ICalClassLine(Private);
    if (!FDTStamp.IsEmpty()) FStrings << ICalUTCLine(u"DTSTAMP:", FDTStamp);
    if (!Location.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("LOCATION"), Location);
    if (!LastModified.IsEmpty())
        FStrings << ICalUTCLine(u"LAST-MODIFIED:", LastModified);
    if (!RecurrenceID.isEmpty()) {
        // A date names the occurrence of an all-day series.
        const bool date = RecurrenceID.size() == 8 && !RecurrenceID.contains(u'T');
        // A floating series names its occurrences in floating time too.
        if (floating && RecurrenceID.endsWith(u'Z'))
            FStrings << QStringLiteral("RECURRENCE-ID:") + ICalLocalWallText(RecurrenceIDAsDateTime());
        else
            FStrings << (date ? QStringLiteral("RECURRENCE-ID;VALUE=DATE:") : QStringLiteral("RECURRENCE-ID:")) +
                            ICalPlainValue(RecurrenceID);
    }
    if (!Categories.isEmpty()) FStrings << ICalCategoriesLine(Categories);
    if (!RepeatRule.isEmpty()) FStrings << QStringLiteral("RRULE:") + ICalPlainValue(RepeatRule);
    // Deleted occurrences in the start's own form (RFC 5545 3.8.5.1).
    const QTimeZone zone = ICalTimeZone(zoneID);
    for (const TDateTime exdate : ExDates) {
        if (dates)
            FStrings << QStringLiteral("EXDATE;VALUE=DATE:") + ICalDateText(exdate);
        else if (zone.isValid())
            FStrings << QStringLiteral("EXDATE;TZID=") + ICalParamValue(QString::fromUtf8(zone.id())) + u':' +
                            ICalZoneWallText(exdate, zone);
        else if (floating)
            FStrings << QStringLiteral("EXDATE:") + ICalLocalWallText(exdate);
        else
            FStrings << QStringLiteral("EXDATE:") + DateTimeToICalUTC(exdate);
    }
    for (const auto& alarm : Alarms)
        alarm->WriteToLines(FStrings);
    for (const auto& attachment : ObjectAttachments)
        FStrings << attachment->FStr;
}

// --- TCalendarToDo -------------------------------------------------------------------------

TCalendarToDo::TCalendarToDo(TCalendar* Calendar, TDateTime Stamp)
    : TCalendarObject(QStringLiteral("VTODO"), Calendar), FDTStamp(Stamp.IsEmpty() ? TDateTime::Now() : Stamp) {}

void TCalendarToDo::ReadProperties() {
    ObjectAttachments.clear();
    QString name;
    for (qsizetype i = 0; i < FStrings.size(); ++i) {
        const QString& line = FStrings[i];
        ICalPropNameInto(line, name);
        if (name.isEmpty() || !line.contains(u':')) {
            ++BadLines;
            continue;
        }
        if (ReadCommonProperty(name, line)) continue;
        if (name == QLatin1String("BEGIN"))
            ReadAlarm(Alarms, i);
        else if (ICalReadItemProperty(*this, name, line))
            continue;
        else if (name == QLatin1String("RELATED-TO"))
            ParentUID = ICalPlainValue(GetICalValue(line));
        else if (name == QLatin1String("DUE"))
            // RFC 5545 has DUE; older files of the program wrote DTEND,
            // which the common reader takes, and DUE wins over it.
            EndTime = ICalInstant(line);
        else if (name == QLatin1String("PERCENT-COMPLETE"))
            PercentComplete = ICalIntValue(line);
        else if (name == QLatin1String("PRIORITY"))
            Priority = ICalIntValue(line);
        else if (name == QLatin1String("COMPLETED"))
            Completed = ICalInstant(line);
        else if (name == QLatin1String("STATUS"))
            Status = GetICalValue(line).trimmed().toUpper();
    }
}

void TCalendarToDo::WriteProperties() {
    // Made to size once: a feed writes thousands of components.
    FStrings = QStringList();
    FStrings.reserve(qsizetype(20 + Participants.size() + Alarms.size() * 8 + ObjectAttachments.size()));
    if (!UID.isEmpty()) FStrings << QStringLiteral("UID:") + ICalPlainValue(UID);
    WriteSequence();
    if (!ParentUID.isEmpty()) FStrings << QStringLiteral("RELATED-TO:") + ICalPlainValue(ParentUID);
    if (!LastModified.IsEmpty())
        FStrings << ICalUTCLine(u"LAST-MODIFIED:", LastModified);
    // RFC 5545 allows no DTEND in a VTODO: the due time is DUE.
    WriteStartEnd(true, QStringLiteral("DUE"));
    WriteOrganizer();
    WriteParticipants();
    if (!Summary.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("SUMMARY"), Summary);
    if (!Description.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (!Completed.IsEmpty()) {
        FStrings << QStringLiteral("PERCENT-COMPLETE:100");
        FStrings << ICalUTCLine(u"COMPLETED:", Completed);
        FStrings << QStringLiteral("STATUS:COMPLETED");
    } else if (PercentComplete != 0) {
        FStrings << QStringLiteral("PERCENT-COMPLETE:") + QString::number(PercentComplete);
    }
    if (Priority != 0) FStrings << QStringLiteral("PRIORITY:") + QString::number(Priority);
    FStrings << ICalClassLine(Private);
    if (!Location.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("LOCATION"), Location);
    if (!FDTStamp.IsEmpty()) FStrings << ICalUTCLine(u"DTSTAMP:", FDTStamp);
    if (!Categories.isEmpty()) FStrings << ICalCategoriesLine(Categories);
    if (!RepeatRule.isEmpty()) FStrings << QStringLiteral("RRULE:") + ICalPlainValue(RepeatRule);
    for (const auto& alarm : Alarms)
        alarm->WriteToLines(FStrings);
    for (const auto& attachment : ObjectAttachments)
        FStrings << attachment->FStr;
}

// --- TCalendar -----------------------------------------------------------------------------

TCalendar::TCalendar() = default;
TCalendar::~TCalendar() = default;

void TCalendar::Load(const QStringList& Strings) {
    FStrings = Strings;
    // Soft breaks only where the line is quoted-printable: our own text and
    // Base64 values may end in "=".
    UnfoldLines(FStrings, true);
    ReadLines();
}

void TCalendar::ReadLines() {
    Events.clear();
    ToDos.clear();
    ProdID.clear();
    BadLines = 0;
    Unclosed = false;
    AsRequest = AsCancel = AsReply = false;
    // One reading time for every component (the clock is asked once).
    const TDateTime now = TDateTime::Now();
    QString name;
    // The zones of the document's own VTIMEZONE blocks whose names the zone
    // database does not know; read first, as a block may follow its users.
    QHash<QString, QTimeZone> ownZones;
    for (qsizetype i = 0; i < FStrings.size(); ++i) {
        const QString& line = FStrings[i];
        if (line.size() < 15 || (line[0] != u'B' && line[0] != u'b')) continue;
        ICalPropNameInto(line, name);
        if (name != QLatin1String("BEGIN") || ICalValueView(line) != QLatin1String("VTIMEZONE")) continue;
        QStringList block;
        QString tzid;
        for (; i < FStrings.size(); ++i) {
            block << FStrings[i];
            ICalPropNameInto(FStrings[i], name);
            if (name == QLatin1String("TZID") && tzid.isEmpty()) tzid = GetICalValue(FStrings[i]).remove(u'"').trimmed();
            if (name == QLatin1String("END") && ICalValueView(FStrings[i]) == QLatin1String("VTIMEZONE")) break;
        }
        if (tzid.isEmpty() || ICalTimeZone(tzid).isValid()) continue;
        const QTimeZone zone = ICalZoneOfBlock(block);
        if (zone.isValid()) ownZones.insert(tzid, zone);
        else
            LogDiagnosticLine(QStringLiteral("iCalendar"),
                              QStringLiteral("The zone %1 matches no known zone; its times are read as local").arg(tzid));
    }
    const TICalDocumentZones zoneScope(ownZones);
    for (qsizetype i = 0; i < FStrings.size(); ++i) {
        const QString& line = FStrings[i];
        ICalPropNameInto(line, name);
        if (name == QLatin1String("PRODID")) {
            ProdID = GetICalValue(line);
        } else if (name == QLatin1String("METHOD")) {
            // The writer's precedence decides when a document names several.
            const QString method = GetICalValue(line).trimmed().toUpper();
            if (method == QLatin1String("REQUEST")) AsRequest = true;
            if (method == QLatin1String("CANCEL")) AsCancel = true;
            if (method == QLatin1String("REPLY")) AsReply = true;
        } else if (name == QLatin1String("END")) {
            if (ICalValueView(line) == QLatin1String("VCALENDAR")) Unclosed = false;
        } else if (name == QLatin1String("BEGIN")) {
            const QStringView value = ICalValueView(line);
            if (value == QLatin1String("VCALENDAR")) Unclosed = true;
            if (value == QLatin1String("VEVENT")) {
                Events.push_back(std::make_unique<TCalendarEvent>(this, now));
                Events.back()->LoadFromLines(FStrings, i);
                BadLines += Events.back()->BadLines;
            } else if (value == QLatin1String("VTODO")) {
                ToDos.push_back(std::make_unique<TCalendarToDo>(this, now));
                ToDos.back()->LoadFromLines(FStrings, i);
                BadLines += ToDos.back()->BadLines;
            }
        }
    }
}

namespace {
// Whether the line is quoted-printable, as UnfoldLines judges it.
bool ICalQuotedPrintableLine(const QString& Line) {
    const qsizetype colon = Line.indexOf(u':');
    return QStringView(Line).left(colon < 0 ? Line.size() : colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}

// SplitTextLines and UnfoldLines in one pass over a document's text: each
// logical line is made once, at its size, instead of its physical lines
// and then their joins. False (Out undefined) where a quoted-printable
// soft break is to be joined, which UnfoldLines does.
bool ICalUnfoldedLines(const QString& Text, QStringList& Out) {
    Out.clear();
    Out.reserve(Text.size() / 40 + 1);
    const qsizetype n = Text.size();
    // The pieces of the logical line being collected: the first physical
    // line, then continuations without their leading blank.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> pieces;
    bool soft = false;
    auto flush = [&]() {
        if (pieces.isEmpty()) return true;
        QString line;
        if (pieces.size() == 1) {
            line = Text.mid(pieces[0].first, pieces[0].second);
        } else {
            qsizetype size = 0;
            for (const auto& p : pieces) size += p.second;
            line.reserve(size);
            for (const auto& p : pieces) line.append(Text.constData() + p.first, p.second);
        }
        pieces.clear();
        if (soft && ICalQuotedPrintableLine(line)) return false;
        Out << std::move(line);
        return true;
    };
    qsizetype cr = -1, lf = -1;
    qsizetype start = 0;
    bool first = true;
    while (start < n) {
        if (cr != n && cr < start) cr = Text.indexOf(u'\r', start);
        if (cr < 0) cr = n;
        if (lf != n && lf < start) lf = Text.indexOf(u'\n', start);
        if (lf < 0) lf = n;
        const qsizetype end = std::min(cr, lf);
        const QChar c = start < n ? Text[start] : QChar();
        if (!first && end > start && (c == u' ' || c == u'\t')) {
            pieces.append({start + 1, end - start - 1});
            soft = end - start - 1 > 0 ? Text[end - 1] == u'=' : false;
        } else {
            if (!flush()) return false;
            pieces.append({start, end - start});
            soft = end > start && Text[end - 1] == u'=';
        }
        first = false;
        if (end == n) break;
        start = end + 1;
        if (end == cr && lf == end + 1) start = end + 2;
    }
    return flush();
}
} // namespace

void TCalendar::LoadFromBytes(const QByteArray& Bytes) {
    QStringDecoder decoder(QStringDecoder::encodingForData(Bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(Bytes);
    if (!ICalUnfoldedLines(text, FStrings)) {
        Load(SplitTextLines(text));
        return;
    }
    ReadLines();
}

void TCalendar::Load(QIODevice& Stream) {
    if (!Stream.isReadable())
        throw EVexaError(QStringLiteral("Cannot read the calendar. %1").arg(Stream.errorString()));
    LoadFromBytes(Stream.readAll());
}

void TCalendar::Load(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromBytes(file.readAll());
}

void TCalendar::Store(const QString& FileName) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVexaError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    file.write(StoreToBytes());
    if (!file.commit())
        throw EVexaError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

TCalendarEvent* TCalendar::AddEvent() {
    Events.push_back(std::make_unique<TCalendarEvent>(this));
    return Events.back().get();
}

TCalendarToDo* TCalendar::AddToDo() {
    ToDos.push_back(std::make_unique<TCalendarToDo>(this));
    return ToDos.back().get();
}

QString TCalendar::Method() const {
    if (AsReply) return QStringLiteral("REPLY");
    if (AsCancel) return QStringLiteral("CANCEL");
    if (AsRequest) return QStringLiteral("REQUEST");
    return QStringLiteral("PUBLISH");
}

namespace {
// The document's lines before its components: the header and one
// VTIMEZONE per zone named by a timed event, over the years its events
// span (a series to its UNTIL; the yearly rules go on beyond).
QStringList ICalHeadLines(const TCalendar& Calendar) {
    QStringList out;
    out << QStringLiteral("BEGIN:VCALENDAR");
    // RFC 5545 requires PRODID in every document.
    out << QStringLiteral("PRODID:") + (Calendar.ProdID.isEmpty() ? QString::fromLatin1(VexaProdID) : Calendar.ProdID);
    out << QStringLiteral("VERSION:2.0") << QStringLiteral("CALSCALE:GREGORIAN");
    out << QStringLiteral("METHOD:") + Calendar.Method();
    std::map<QByteArray, std::pair<int, int>> zones;
    for (const auto& event : Calendar.Events) {
        if (event->TimeZoneID.isEmpty() || event->StartTime.IsEmpty() ||
            ICalAllDay(event->StartTime, event->GetEndTime()))
            continue;
        const QTimeZone zone = ICalTimeZone(event->TimeZoneID);
        if (!zone.isValid()) continue;
        int y, m, d;
        event->StartTime.DecodeDate(y, m, d);
        const int until = std::max(ICalUntilYear(event->RepeatRule), y + 1);
        // From the year before: the first observance must precede the start.
        auto [at, fresh] = zones.try_emplace(zone.id(), y - 1, until);
        if (!fresh) at->second = {std::min(at->second.first, y - 1), std::max(at->second.second, until)};
    }
    for (const auto& [id, years] : zones)
        ICalWriteTimeZone(out, QTimeZone(id), years.first, years.second);
    return out;
}

// WriteProperties of every component; answers the number of their lines
// with BEGIN and END and the characters of those lines.
std::pair<qsizetype, qsizetype> ICalWriteComponents(TCalendar& Calendar) {
    qsizetype lines = 0, chars = 0;
    auto write = [&](TCalendarObject& Object) {
        Object.WriteProperties();
        if (Object.FStrings.isEmpty()) return;
        lines += Object.FStrings.size() + 2;
        chars += 2 * Object.FName.size() + 10;
        for (const QString& line : Object.FStrings)
            chars += line.size();
    };
    for (const auto& event : Calendar.Events)
        write(*event);
    for (const auto& todo : Calendar.ToDos)
        write(*todo);
    return {lines, chars};
}

// The components' lines as WriteToLines appends them, after
// ICalWriteComponents, each passed to Line.
template <class TLine> void ICalEachComponentLine(const TCalendar& Calendar, TLine&& Line) {
    auto each = [&](const TCalendarObject& Object) {
        if (Object.FStrings.isEmpty()) return;
        Line(ICalBeginLine(Object.FName));
        for (const QString& line : Object.FStrings)
            Line(line);
        Line(ICalEndLine(Object.FName));
    };
    for (const auto& event : Calendar.Events)
        each(*event);
    for (const auto& todo : Calendar.ToDos)
        each(*todo);
}

// Appends Count UTF-16 units of US-ASCII text as bytes; false (Out then
// holds the copy up to the first unit that is not) when it was not.
bool ICalAppendAscii(QByteArray& Out, const char16_t* Chars, qsizetype Count) {
    const qsizetype at = Out.size();
    Out.resize(at + Count);
    char* to = Out.data() + at;
    char16_t seen = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time (a feed's text is mostly US-ASCII).
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    __m128i any = _mm_setzero_si128();
    for (; i + 8 <= Count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + i));
        any = _mm_or_si128(any, _mm_and_si128(v, high));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(v, v));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF) seen = 0x80;
#endif
    for (; i < Count; ++i) {
        seen |= Chars[i];
        to[i] = char(Chars[i]);
    }
    return seen < 0x80;
}

// One unfolded line as the UTF-8 of the physical lines FoldICalLines makes
// of it, each ended by CR LF.
void ICalAppendFoldedUtf8(QByteArray& Out, const QString& Line) {
    const qsizetype at = Out.size();
    const qsizetype n = Line.size();
    const char16_t* chars = reinterpret_cast<const char16_t*>(Line.constData());
    // US-ASCII, the common case, is folded as it is copied: 75 octets,
    // then a blank and 74 each.
    bool ascii = ICalAppendAscii(Out, chars, std::min<qsizetype>(n, 75));
    for (qsizetype from = 75; ascii && from < n; from += 74) {
        Out += "\r\n ";
        ascii = ICalAppendAscii(Out, chars + from, std::min<qsizetype>(n - from, 74));
    }
    if (ascii) {
        Out += "\r\n";
        return;
    }
    Out.truncate(at);
    if (n * 3 <= 75) {
        Out += Line.toUtf8();
        Out += "\r\n";
        return;
    }
    QStringList physical;
    QString line = Line;
    ICalFoldLineInto(line, physical);
    for (const QString& piece : physical) {
        Out += piece.toUtf8();
        Out += "\r\n";
    }
}
} // namespace

void TCalendar::WriteLines() {
    QStringList lines = ICalHeadLines(*this);
    // The components are written first, so that the list is made to size
    // once rather than regrown through a feed.
    lines.reserve(lines.size() + ICalWriteComponents(*this).first + 1);
    ICalEachComponentLine(*this, [&](const QString& Line) { lines << Line; });
    lines << QStringLiteral("END:VCALENDAR");
    FoldICalLines(lines);
    FStrings = std::move(lines);
}

QByteArray TCalendar::StoreToBytes() {
    // The bytes of WriteLines' lines, each ended by CR LF, folded while
    // they are encoded: no folded copy of every long line, and no list of
    // the document's lines beside the components' own.
    const QStringList head = ICalHeadLines(*this);
    const auto [lines, chars] = ICalWriteComponents(*this);
    qsizetype size = chars + 2 * lines + chars / 74 * 3 + 64;
    for (const QString& line : head)
        size += line.size() + 2 + line.size() / 74 * 3;
    QByteArray out;
    out.reserve(size);
    for (const QString& line : head)
        ICalAppendFoldedUtf8(out, line);
    ICalEachComponentLine(*this, [&](const QString& Line) { ICalAppendFoldedUtf8(out, Line); });
    out += "END:VCALENDAR\r\n";
    return out;
}

void TCalendar::StoreToStream(QIODevice& Stream) {
    Stream.write(StoreToBytes());
}

} // namespace iCal

TDateTime iCal::ParseICalLineDateTime(const QString& Line, bool UTC) {
    return ParseICalDateTime(GetICalValue(Line), UTC);
}
