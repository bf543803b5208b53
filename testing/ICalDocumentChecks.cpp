/*
 * Checks the bytes of an iCalendar file against the format's rules and collects the faults as
 * readable text instead of stopping at the first. CheckICalDocument first tests the physical lines
 * and unfolds them into Lines, then walks those lines for grammar, nesting and time zone
 * references, and at last checks each kind of component by its own rules. Component and Property
 * cut the unfolded lines into parts; the check uses Component itself, and callers can use both on
 * the returned document. The helpers work on single unfolded lines or on component lines without
 * the enclosing BEGIN and END, so unfolding has to come first.
 */
#include "testing/ICalDocumentChecks.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace vexatest {

namespace {

// Ends at the first ";" or ":", or takes the whole line if there is neither. Upper case makes
// "dtstart;VALUE=DATE:20240501" count as DTSTART, so callers compare with upper-case names.
QString ChecksPropName(const QString& Line) {
    qsizetype end = Line.size();
    for (qsizetype i = 0; i < Line.size(); ++i)
        if (Line[i] == u';' || Line[i] == u':') {
            end = i;
            break;
        }
    return Line.left(end).toUpper();
}

// Assigning to a QString runs the conversion, so hasError must be asked afterwards. Stateless
// decoding makes a character cut at the end an error instead of keeping it for a next call. The
// comparison with the input also catches bytes that decoding drops, such as a leading byte order
// mark.
bool ChecksValidUtf8(const QByteArray& Bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(Bytes);
    return !decoder.hasError() && text.toUtf8() == Bytes;
}

int ChecksCount(const QStringList& Lines, const QString& Name) {
    int n = 0;
    for (const QString& line : Lines)
        if (ChecksPropName(line) == Name) ++n;
    return n;
}

// Spelled out as ASCII ranges because QChar's own letter and digit tests would let other scripts
// through.
bool ChecksNameChar(QChar C) {
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'-';
}

// The tab is allowed, as it counts as white space in content lines.
bool ChecksControl(QChar C) {
    return (C.unicode() < 0x20 && C != u'\t') || C.unicode() == 0x7F;
}

// RFC 5545 3.1: name *(";" param) ":" value, with param-name "=" a list
// of param-values, each plain (no CTL, DQUOTE, ";", ":", ",") or quoted
// (no CTL, DQUOTE). Empty when the line keeps the grammar.
QString ChecksContentLine(const QString& Line) {
    // One cursor moves through name, parameters and value, and the first break in the grammar is
    // returned. For X;CN="a:b",c:v the quoted part hides its colon, the comma brings a second
    // value, and the colon after c starts the value v.
    qsizetype i = 0;
    const qsizetype n = Line.size();
    while (i < n && ChecksNameChar(Line[i])) ++i;
    if (i == 0) return QStringLiteral("no property name");
    while (i < n && Line[i] == u';') {
        const qsizetype start = ++i;
        while (i < n && ChecksNameChar(Line[i])) ++i;
        if (i == start) return QStringLiteral("a parameter without name");
        if (i >= n || Line[i] != u'=') return QStringLiteral("a parameter without \"=\"");
        // The cursor stands on "=" in the first round and on "," in later ones, and the step at
        // the top passes over either. An empty plain value is accepted, as in "CN=:".
        do {
            ++i;
            if (i < n && Line[i] == u'"') {
                ++i;
                while (i < n && Line[i] != u'"' && !ChecksControl(Line[i])) ++i;
                // A control character also stops the scan before the closing quote, so it is
                // reported as an open value.
                if (i >= n || Line[i] != u'"') return QStringLiteral("a quoted parameter value left open");
                ++i;
            } else {
                // A control character ends the plain value here and then fails the test for ":"
                // below.
                while (i < n && Line[i] != u'"' && Line[i] != u';' && Line[i] != u':' && Line[i] != u',' &&
                       !ChecksControl(Line[i]))
                    ++i;
                if (i < n && Line[i] == u'"') return QStringLiteral("a double quote inside a parameter value");
            }
        } while (i < n && Line[i] == u',');
    }
    if (i >= n || Line[i] != u':') return QStringLiteral("no \":\" after the name and parameters");
    // Looks for control characters only; the escapes of text values are left to ChecksTextValue.
    for (++i; i < n; ++i)
        if (ChecksControl(Line[i])) return QStringLiteral("a control character in the value");
    return QString();
}

// RFC 5545 3.3.11: TEXT knows the escapes \\, \;, \, and \n (or \N) only;
// ";" and, where the property has one value, "," must be escaped.
QString ChecksTextValue(const QString& Value, bool List) {
    // Reports the first fault only. An escape is consumed as a pair, so in a\\;b the two
    // backslashes belong together and the semicolon after them counts as unescaped. List allows
    // bare commas between values, as CATEGORIES needs.
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == u'\\') {
            if (i + 1 >= Value.size()) return QStringLiteral("a backslash at the end");
            const QChar e = Value[++i];
            if (e != u'\\' && e != u';' && e != u',' && e != u'n' && e != u'N')
                return QStringLiteral("the escape \\%1").arg(e);
        } else if (c == u';' || (c == u',' && !List)) {
            return QStringLiteral("an unescaped \"%1\"").arg(c);
        }
    }
    return QString();
}

// Where RFC 5545 allows each component.
bool ChecksNestingAllowed(const QString& Parent, const QString& Child) {
    // Order matters: alarms and time zone observances are settled before the general VCALENDAR
    // case. An X- component may stand directly in VCALENDAR or inside another X- component, but
    // not in a VEVENT.
    if (Parent.isEmpty()) return Child == QLatin1String("VCALENDAR");
    if (Child == QLatin1String("VALARM"))
        return Parent == QLatin1String("VEVENT") || Parent == QLatin1String("VTODO");
    if (Child == QLatin1String("STANDARD") || Child == QLatin1String("DAYLIGHT"))
        return Parent == QLatin1String("VTIMEZONE");
    if (Parent == QLatin1String("VCALENDAR"))
        return Child == QLatin1String("VEVENT") || Child == QLatin1String("VTODO") ||
               Child == QLatin1String("VJOURNAL") || Child == QLatin1String("VFREEBUSY") ||
               Child == QLatin1String("VTIMEZONE") || Child.startsWith(QLatin1String("X-"));
    return Child.startsWith(QLatin1String("X-")) && Parent.startsWith(QLatin1String("X-"));
}

// The second test is needed because ";VALUE=DATE" is also the start of ";VALUE=DATE-TIME". Cutting
// at the first colon keeps the value out of the search.
bool ChecksIsDate(const QString& Line) {
    return Line.section(u':', 0, 0).contains(QLatin1String(";VALUE=DATE"), Qt::CaseInsensitive) &&
           !Line.section(u':', 0, 0).contains(QLatin1String(";VALUE=DATE-TIME"), Qt::CaseInsensitive);
}

// The first value of the named parameter, quotes removed; parameters are
// split at ";" outside double quotes, up to the ":" that starts the value.
QString ChecksParam(const QString& Line, const QString& Name) {
    QStringList parts;
    QString part;
    bool quoted = false;
    // Quotes toggle the state but stay in the part, so they can be removed at the end.
    // DTSTART;TZID="A:B":20240501T090000 splits into DTSTART and TZID="A:B", and asking for TZID
    // gives A:B.
    for (const QChar c : Line) {
        if (c == u'"') quoted = !quoted;
        if (!quoted && (c == u';' || c == u':')) {
            parts << part;
            part.clear();
            if (c == u':') break;
            continue;
        }
        part += c;
    }
    // Starts at 1 because part 0 is the property name.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].startsWith(Name + u'=', Qt::CaseInsensitive)) {
            QString value = parts[i].mid(Name.size() + 1);
            if (value.startsWith(u'"')) value = value.mid(1).section(u'"', 0, 0);
            return value;
        }
    return QString();
}

// The component's own lines, without those of nested components.
QStringList ChecksOwnLines(const QStringList& Lines) {
    // Depth rises before the test and falls after it, which leaves out the BEGIN and END lines of
    // nested components too. Lines must come without the component's own BEGIN and END, as
    // Component returns them.
    QStringList own;
    int depth = 0;
    for (const QString& line : Lines) {
        const QString name = ChecksPropName(line);
        if (name == QLatin1String("BEGIN")) ++depth;
        if (depth == 0) own << line;
        if (name == QLatin1String("END")) --depth;
    }
    return own;
}

} // namespace

// Index counts from 0 over the whole document, at whatever depth the component lies. The result
// has the lines of nested components but not the enclosing BEGIN and END. An empty result is what
// ends the counting loops in CheckICalDocument.
QStringList TICalDocument::Component(const QString& Name, int Index) const {
    QStringList out;
    int seen = -1;
    int depth = 0;
    bool inside = false;
    for (const QString& line : Lines) {
        // The counter moves only on a matching BEGIN line, since the tests before it must hold
        // first.
        if (!inside && line == QStringLiteral("BEGIN:") + Name && ++seen == Index) {
            inside = true;
            depth = 0;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(QLatin1String("BEGIN:"))) ++depth;
        // Tested before depth falls, so the END of a nested component with the same name does not
        // close the outer one.
        if (line == QStringLiteral("END:") + Name && depth == 0) break;
        if (line.startsWith(QLatin1String("END:"))) --depth;
        out << line;
    }
    return out;
}

// Returns the whole line with its parameters, not just the value, and empty if there is none.
// Searching only own lines keeps an alarm's DESCRIPTION from passing for that of the event.
QString TICalDocument::Property(const QStringList& ComponentLines, const QString& Name) const {
    for (const QString& line : ChecksOwnLines(ComponentLines))
        if (ChecksPropName(line) == Name) return line;
    return QString();
}

// An empty Errors list means that no check failed. OrganizerKnown demands an ORGANIZER in requests
// and cancellations; CalDAVResource demands that METHOD is absent, where other documents need
// exactly one.
TICalDocument CheckICalDocument(const QByteArray& Bytes, bool OrganizerKnown, bool CalDAVResource) {
    TICalDocument doc;
    QStringList& errors = doc.Errors;
    if (!Bytes.endsWith("\r\n")) errors << QStringLiteral("the last line does not end with CR LF");
    // Splitting at LF leaves the CR on each piece, so both halves of the line end can be tested.
    // The LF at the very end yields one empty piece, which is no line and is removed.
    QList<QByteArray> physical = Bytes.split('\n');
    if (!physical.isEmpty() && physical.back().isEmpty()) physical.removeLast();
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QByteArray line = physical[i];
        if (!line.endsWith('\r')) {
            errors << QStringLiteral("line %1 ends with a bare LF").arg(i + 1);
        } else {
            line.chop(1);
        }
        // The CR of a proper line end is already cut off, so one found here stands alone.
        if (line.contains('\r')) errors << QStringLiteral("line %1 holds a bare CR").arg(i + 1);
        // The limit counts bytes before unfolding, without the line break but with the leading
        // space of a continuation.
        if (line.size() > 75) errors << QStringLiteral("line %1 has %2 octets").arg(i + 1).arg(line.size());
        // Folding must not cut a character: each line is valid UTF-8 on its own.
        if (!ChecksValidUtf8(line)) errors << QStringLiteral("line %1 is not valid UTF-8").arg(i + 1);
        for (const char b : line)
            if ((uchar(b) < 0x20 && b != '\t' && b != '\r') || uchar(b) == 0x7F) {
                errors << QStringLiteral("line %1 holds a control character").arg(i + 1);
                break;
            }
        const QString text = QString::fromUtf8(line);
        // Unfolding drops exactly one white space character: "SUMMARY:ab" followed by "  c" gives
        // "SUMMARY:ab c". A first line that starts with a space has nothing to continue and stays
        // a line of its own.
        if ((text.startsWith(u' ') || text.startsWith(u'\t')) && !doc.Lines.isEmpty())
            doc.Lines.last() += text.mid(1);
        else
            doc.Lines << text;
    }
    const QStringList& lines = doc.Lines;
    if (lines.isEmpty() || lines.first() != QLatin1String("BEGIN:VCALENDAR") ||
        lines.last() != QLatin1String("END:VCALENDAR"))
        errors << QStringLiteral("not one VCALENDAR");
    QStringList stack;
    QStringList zonesUsed, zonesDefined;
    for (const QString& line : lines) {
        const QString name = ChecksPropName(line);
        const QString value = line.mid(line.indexOf(u':') + 1);
        const QString grammar = ChecksContentLine(line);
        if (!grammar.isEmpty()) errors << QStringLiteral("%1 in: %2").arg(grammar, line.left(80));
        // Only collected here and compared after the loop, because a VTIMEZONE may follow the
        // component that uses it.
        const QString zone = ChecksParam(line, QStringLiteral("TZID"));
        if (!zone.isEmpty()) zonesUsed << zone;
        if (name == QLatin1String("TZID") && !stack.isEmpty() && stack.last() == QLatin1String("VTIMEZONE"))
            zonesDefined << value;
        if (name == QLatin1String("BEGIN")) {
            if (!ChecksNestingAllowed(stack.isEmpty() ? QString() : stack.last(), value))
                errors << QStringLiteral("%1 inside %2").arg(value, stack.isEmpty() ? QStringLiteral("nothing")
                                                                                   : stack.last());
            // Pushed even when the nesting is refused, so that its END still finds a match and
            // causes no second error.
            stack << value;
        }
        if (name == QLatin1String("END")) {
            // A wrong END leaves the stack as it is. If END:VCALENDAR comes while VEVENT is open,
            // that line is reported, and both names show up as unclosed after the loop.
            if (stack.isEmpty() || stack.last() != value)
                errors << QStringLiteral("END:%1 does not close its BEGIN").arg(value);
            else
                stack.removeLast();
        }
    }
    if (!stack.isEmpty()) errors << QStringLiteral("unclosed %1").arg(stack.join(u','));

    for (const QString& zone : zonesUsed)
        if (!zonesDefined.contains(zone)) errors << QStringLiteral("TZID %1 has no VTIMEZONE").arg(zone);
    for (int i = 0;; ++i) {
        const QStringList zone = doc.Component(QStringLiteral("VTIMEZONE"), i);
        if (zone.isEmpty()) break;
        if (ChecksCount(ChecksOwnLines(zone), QStringLiteral("TZID")) != 1)
            errors << QStringLiteral("VTIMEZONE %1: not one TZID").arg(i + 1);
        int observances = 0;
        for (const char* kind : {"STANDARD", "DAYLIGHT"}) {
            // A temporary document around the zone's lines lets Component find the observances
            // nested in it.
            TICalDocument inner;
            inner.Lines = zone;
            for (int k = 0;; ++k) {
                const QStringList own = inner.Component(QLatin1String(kind), k);
                if (own.isEmpty()) break;
                ++observances;
                // utc-offset: a sign, hours and minutes, optional seconds.
                static const QRegularExpression offset(QStringLiteral("^TZOFFSET(FROM|TO):[+-]\\d{4}(\\d\\d)?$"));
                // The prefix finds both offset properties. "+0100" and "+013000" pass, while
                // "+01:00" and "0100" are reported.
                for (const QString& line : own)
                    if (line.startsWith(QLatin1String("TZOFFSET")) && !offset.match(line).hasMatch())
                        errors << QStringLiteral("VTIMEZONE %1: %2 is no UTC offset").arg(i + 1).arg(line);
                for (const char* name : {"DTSTART", "TZOFFSETFROM", "TZOFFSETTO"})
                    if (ChecksCount(own, QLatin1String(name)) != 1)
                        errors << QStringLiteral("VTIMEZONE %1 %2: not one %3")
                                      .arg(i + 1)
                                      .arg(QLatin1String(kind), QLatin1String(name));
            }
        }
        if (observances == 0) errors << QStringLiteral("VTIMEZONE %1: no STANDARD or DAYLIGHT").arg(i + 1);
    }

    // Takes off the first and last line, the VCALENDAR pair, as ChecksOwnLines expects; what
    // remains is the calendar's own properties.
    const QStringList top = ChecksOwnLines(lines.mid(1, lines.size() - 2));
    for (const char* name : {"VERSION", "PRODID", "METHOD"})
        if (ChecksCount(top, QLatin1String(name)) != (CalDAVResource && name[0] == 'M' ? 0 : 1))
            errors << QStringLiteral("not one %1").arg(QLatin1String(name));
    if (!top.contains(QStringLiteral("VERSION:2.0"))) errors << QStringLiteral("VERSION is not 2.0");
    QString method;
    // Seven characters are the length of "METHOD:". Without such a line method stays empty, and
    // neither the request nor the reply rules below apply.
    for (const QString& line : top)
        if (ChecksPropName(line) == QLatin1String("METHOD")) method = line.mid(7);

    for (const char* kind : {"VEVENT", "VTODO"}) {
        for (int i = 0;; ++i) {
            const QStringList all = doc.Component(QLatin1String(kind), i);
            if (all.isEmpty()) break;
            // Alarm lines must be left out here: an alarm's DURATION would otherwise look like a
            // DURATION beside the event's DTEND.
            const QStringList own = ChecksOwnLines(all);
            const QString where = QStringLiteral("%1 %2: ").arg(QLatin1String(kind)).arg(i + 1);
            if (ChecksCount(own, QStringLiteral("UID")) != 1) errors << where + QStringLiteral("not one UID");
            if (ChecksCount(own, QStringLiteral("DTSTAMP")) != 1)
                errors << where + QStringLiteral("not one DTSTAMP");
            const int attendees = ChecksCount(own, QStringLiteral("ATTENDEE"));
            // Both methods are checked for attendees and a sequence number; the organizer is
            // demanded only if the caller knows there is one.
            if (method == QLatin1String("REQUEST") || method == QLatin1String("CANCEL")) {
                if (attendees == 0) errors << where + QStringLiteral("no ATTENDEE");
                if (ChecksCount(own, QStringLiteral("SEQUENCE")) != 1)
                    errors << where + QStringLiteral("not one SEQUENCE");
                if (OrganizerKnown && ChecksCount(own, QStringLiteral("ORGANIZER")) != 1)
                    errors << where + QStringLiteral("no ORGANIZER");
            }
            if (method == QLatin1String("REPLY")) {
                if (attendees != 1) errors << where + QStringLiteral("a reply needs exactly one ATTENDEE");
                for (const QString& line : own)
                    if (ChecksPropName(line) == QLatin1String("ATTENDEE") &&
                        !line.section(u':', 0, 0).contains(QLatin1String(";PARTSTAT=")))
                        errors << where + QStringLiteral("the ATTENDEE has no PARTSTAT");
            }
            // Whole lines are kept, since the later comparisons need the VALUE and TZID parameters
            // as well as the value.
            QString start, end, due;
            bool duration = false;
            for (const QString& line : own) {
                const QString name = ChecksPropName(line);
                if (name == QLatin1String("DTSTART")) start = line;
                if (name == QLatin1String("DTEND")) end = line;
                if (name == QLatin1String("DUE")) due = line;
                if (name == QLatin1String("DURATION")) duration = true;
                const QString value = line.mid(line.indexOf(u':') + 1);
                const bool text = name == QLatin1String("SUMMARY") || name == QLatin1String("DESCRIPTION") ||
                                  name == QLatin1String("LOCATION") || name == QLatin1String("COMMENT");
                // The four text properties hold a single value, CATEGORIES a list, and other
                // properties are not checked for escapes.
                const QString bad = text ? ChecksTextValue(value, false)
                                    : name == QLatin1String("CATEGORIES") ? ChecksTextValue(value, true)
                                                                          : QString();
                if (!bad.isEmpty()) errors << where + QStringLiteral("%1 has %2").arg(name, bad);
            }
            if (QLatin1String(kind) == QLatin1String("VTODO") && !end.isEmpty())
                errors << where + QStringLiteral("DTEND in a VTODO");
            if (duration && (!end.isEmpty() || !due.isEmpty()))
                errors << where + QStringLiteral("DURATION beside an end");
            // DTSTART;VALUE=DATE:20240501 with DTEND:20240502T090000 is reported. A missing start
            // or end is skipped.
            for (const QString& other : {end, due})
                if (!start.isEmpty() && !other.isEmpty() && ChecksIsDate(start) != ChecksIsDate(other))
                    errors << where + QStringLiteral("DTSTART and %1 differ in type").arg(ChecksPropName(other));
            // RFC 5545 3.3.10: UNTIL is a DATE with a DATE start, a floating
            // time with a floating one, else a UTC time.
            for (const QString& line : own) {
                if (ChecksPropName(line) != QLatin1String("RRULE") || start.isEmpty()) continue;
                // The leading group makes UNTIL match only at the start of a rule part, wherever
                // it stands in the rule.
                static const QRegularExpression untilForm(QStringLiteral("(?:^|;)UNTIL=([^;]*)"));
                const QRegularExpressionMatch m = untilForm.match(line.mid(line.indexOf(u':') + 1));
                if (!m.hasMatch()) continue;
                const QString until = m.captured(1);
                const QString startValue = start.mid(start.indexOf(u':') + 1);
                const bool floating = !ChecksIsDate(start) && !startValue.endsWith(u'Z') &&
                                      !start.section(u':', 0, 0).contains(QLatin1String(";TZID="));
                static const QRegularExpression date(QStringLiteral("^\\d{8}$"));
                static const QRegularExpression local(QStringLiteral("^\\d{8}T\\d{6}$"));
                static const QRegularExpression utc(QStringLiteral("^\\d{8}T\\d{6}Z$"));
                // A start of 20240501 with VALUE=DATE wants an UNTIL like 20240601;
                // 20240501T090000 without zone wants 20240601T090000; with a TZID or a trailing Z
                // it must be 20240601T090000Z.
                const QRegularExpression& form = ChecksIsDate(start) ? date : floating ? local : utc;
                if (!form.match(until).hasMatch())
                    errors << where + QStringLiteral("UNTIL %1 does not suit DTSTART").arg(until);
            }
        }
    }
    // RFC 5545 3.3.6: relative triggers and durations in the duration grammar.
    static const QRegularExpression durationForm(QStringLiteral(
        "^[+-]?P(?:\\d+W|\\d+D(?:T(?:\\d+H(?:\\d+M(?:\\d+S)?)?|\\d+M(?:\\d+S)?|\\d+S))?|"
        "T(?:\\d+H(?:\\d+M(?:\\d+S)?)?|\\d+M(?:\\d+S)?|\\d+S))$"));
    // Runs over the whole document, so the TRIGGER and DURATION lines inside alarms are covered
    // too. "-PT15M", "P1DT2H" and "P2W" pass; "PT1H30S" fails because seconds after hours need
    // minutes between them.
    for (const QString& line : doc.Lines) {
        const QString name = ChecksPropName(line);
        if (name != QLatin1String("DURATION") && name != QLatin1String("TRIGGER")) continue;
        // A trigger given as a point in time is not a duration and is skipped.
        if (line.section(u':', 0, 0).contains(QLatin1String("VALUE=DATE-TIME"))) continue;
        const QString value = line.mid(line.indexOf(u':') + 1);
        if (!durationForm.match(value).hasMatch())
            doc.Errors << QStringLiteral("%1 %2 is no duration").arg(name, value);
    }
    return doc;
}

} // namespace vexatest
