/*
 * Turns the bytes of an iCalendar document into unfolded lines and a list of broken rules.
 * CheckICalDocument first judges the physical lines, joining folded ones as it goes, then the
 * BEGIN and END nesting, the calendar's own properties, and last each event and to-do, which it
 * fetches through Component. A broken rule adds a message and the checks go on, so one mistake can
 * give several messages, and the lines are returned even then. Everything after the first loop
 * relies on the lines being unfolded and without their CR LF.
 */
#include "exchange/import/tests/ICalDocumentChecks.h"

#include <QStringDecoder>

namespace vexatest {

namespace {

// The name ends at the first ';' or ':', so "dtstart;VALUE=DATE:20240601" gives "DTSTART". A line
// with neither gives the whole line in upper case.
QString ChecksPropName(const QString& Line) {
    qsizetype end = Line.size();
    for (qsizetype i = 0; i < Line.size(); ++i)
        if (Line[i] == u';' || Line[i] == u':') {
            end = i;
            break;
        }
    return Line.left(end).toUpper();
}

// Stateless makes a character cut off at the end an error instead of keeping it for a next call.
// The comparison with the re-encoded text also rejects what the decoder drops without an error,
// such as a leading byte order mark.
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

// The component's own lines, without those of nested components.
QStringList ChecksOwnLines(const QStringList& Lines) {
    QStringList own;
    int depth = 0;
    for (const QString& line : Lines) {
        const QString name = ChecksPropName(line);
        // Depth rises before the test and falls after it, so the BEGIN and END lines of a nested
        // component are left out too: BEGIN:VALARM is tested at depth 1, and so is END:VALARM,
        // which then brings it back to 0.
        if (name == QLatin1String("BEGIN")) ++depth;
        if (depth == 0) own << line;
        if (name == QLatin1String("END")) --depth;
    }
    return own;
}

} // namespace

// Gives the lines between the BEGIN and END of the component with this zero-based Index, without
// those two but with nested components whole. The list is empty when there is no such component;
// one that is never closed runs to the end of the document.
QStringList TICalDocument::Component(const QString& Name, int Index) const {
    QStringList out;
    int seen = -1;
    int depth = 0;
    bool inside = false;
    for (const QString& line : Lines) {
        // The order of the conditions matters: seen is raised only for a matching BEGIN outside
        // the wanted component, so with Index 1 the first match makes it 0 and the second makes it
        // 1 and starts the copy.
        if (!inside && line == QStringLiteral("BEGIN:") + Name && ++seen == Index) {
            inside = true;
            depth = 0;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(QLatin1String("BEGIN:"))) ++depth;
        // Tested before depth is lowered, so only an END at the component's own level stops the
        // copy. A nested component of the same name has raised depth to 1, and its END is copied
        // like any other line.
        if (line == QStringLiteral("END:") + Name && depth == 0) break;
        if (line.startsWith(QLatin1String("END:"))) --depth;
        out << line;
    }
    return out;
}

// Returns the whole first matching line, name and parameters included, or a null string. Lines of
// nested components are skipped, so an alarm's DESCRIPTION is not taken for the event's. Name must
// be in upper case, as line names are compared that way.
QString TICalDocument::Property(const QStringList& ComponentLines, const QString& Name) const {
    for (const QString& line : ChecksOwnLines(ComponentLines))
        if (ChecksPropName(line) == Name) return line;
    return QString();
}

// OrganizerKnown tells whether a missing ORGANIZER counts as an error in a request or
// cancellation.
TICalDocument CheckICalDocument(const QByteArray& Bytes, bool OrganizerKnown) {
    TICalDocument doc;
    QStringList& errors = doc.Errors;
    if (!Bytes.endsWith("\r\n")) errors << QStringLiteral("the last line does not end with CR LF");
    QList<QByteArray> physical = Bytes.split('\n');
    // Splitting after the final LF leaves one empty part, which is no line. Only that one is
    // dropped; a blank line before it is still checked.
    if (!physical.isEmpty() && physical.back().isEmpty()) physical.removeLast();
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QByteArray line = physical[i];
        if (!line.endsWith('\r')) {
            errors << QStringLiteral("line %1 ends with a bare LF").arg(i + 1);
        } else {
            // The CR goes before the length is measured, so the limit of 75 covers the text
            // without its line end. It is counted in bytes, and the blank that starts a folded
            // line counts as well.
            line.chop(1);
        }
        if (line.contains('\r')) errors << QStringLiteral("line %1 holds a bare CR").arg(i + 1);
        if (line.size() > 75) errors << QStringLiteral("line %1 has %2 octets").arg(i + 1).arg(line.size());
        // Folding must not cut a character: each line is valid UTF-8 on its own.
        if (!ChecksValidUtf8(line)) errors << QStringLiteral("line %1 is not valid UTF-8").arg(i + 1);
        const QString text = QString::fromUtf8(line);
        // A folded line loses its first blank and joins the line before: "SUMMARY:Den" and " tist"
        // become "SUMMARY:Dentist". With no line before it, it is kept as a line of its own.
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
    for (const QString& line : lines) {
        const QString name = ChecksPropName(line);
        const QString value = line.mid(line.indexOf(u':') + 1);
        if (name == QLatin1String("BEGIN")) stack << value;
        if (name == QLatin1String("END")) {
            // A wrong END leaves the stack alone, so the mistake shows again later: with VCALENDAR
            // and VEVENT open, END:VTODO is reported, then END:VCALENDAR because VEVENT is still
            // on top, and at the end both as unclosed.
            if (stack.isEmpty() || stack.last() != value)
                errors << QStringLiteral("END:%1 does not close its BEGIN").arg(value);
            else
                stack.removeLast();
        }
    }
    if (!stack.isEmpty()) errors << QStringLiteral("unclosed %1").arg(stack.join(u','));

    // The outer BEGIN and END are cut off first; with them, ChecksOwnLines would see all other
    // lines as nested and return none.
    const QStringList top = ChecksOwnLines(lines.mid(1, lines.size() - 2));
    for (const char* name : {"VERSION", "PRODID", "METHOD"})
        if (ChecksCount(top, QLatin1String(name)) != 1)
            errors << QStringLiteral("not one %1").arg(QLatin1String(name));
    if (!top.contains(QStringLiteral("VERSION:2.0"))) errors << QStringLiteral("VERSION is not 2.0");
    QString method;
    for (const QString& line : top)
        if (ChecksPropName(line) == QLatin1String("METHOD")) method = line.mid(7);

    // The method decides which further rules apply below; with one other than REQUEST, CANCEL or
    // REPLY, only the UID, DTSTAMP and date type checks remain.
    for (const char* kind : {"VEVENT", "VTODO"}) {
        for (int i = 0;; ++i) {
            const QStringList all = doc.Component(QLatin1String(kind), i);
            // The only way out of the loop: an empty result means there is no further component of
            // this kind.
            if (all.isEmpty()) break;
            const QStringList own = ChecksOwnLines(all);
            const QString where = QStringLiteral("%1 %2: ").arg(QLatin1String(kind)).arg(i + 1);
            if (ChecksCount(own, QStringLiteral("UID")) != 1) errors << where + QStringLiteral("not one UID");
            if (ChecksCount(own, QStringLiteral("DTSTAMP")) != 1)
                errors << where + QStringLiteral("not one DTSTAMP");
            const int attendees = ChecksCount(own, QStringLiteral("ATTENDEE"));
            if (method == QLatin1String("REQUEST") || method == QLatin1String("CANCEL")) {
                if (attendees == 0) errors << where + QStringLiteral("no ATTENDEE");
                if (ChecksCount(own, QStringLiteral("SEQUENCE")) != 1)
                    errors << where + QStringLiteral("not one SEQUENCE");
                if (OrganizerKnown && ChecksCount(own, QStringLiteral("ORGANIZER")) != 1)
                    errors << where + QStringLiteral("no ORGANIZER");
            }
            if (method == QLatin1String("REPLY")) {
                if (attendees != 1) errors << where + QStringLiteral("a reply needs exactly one ATTENDEE");
                // PARTSTAT is looked for before the first ':' only, so the same text in the
                // attendee's address would not count.
                for (const QString& line : own)
                    if (ChecksPropName(line) == QLatin1String("ATTENDEE") &&
                        !line.section(u':', 0, 0).contains(QLatin1String(";PARTSTAT=")))
                        errors << where + QStringLiteral("the ATTENDEE has no PARTSTAT");
            }
            QString start, end;
            for (const QString& line : own) {
                const QString name = ChecksPropName(line);
                if (name == QLatin1String("DTSTART")) start = line;
                if (name == QLatin1String("DTEND")) end = line;
            }
            // Compared only when both are present. The closing ':' in the pattern keeps
            // ";VALUE=DATE-TIME:" from passing as a date, so an all-day start with a timed end is
            // reported.
            if (!start.isEmpty() && !end.isEmpty() &&
                start.contains(QLatin1String(";VALUE=DATE:")) != end.contains(QLatin1String(";VALUE=DATE:")))
                errors << where + QStringLiteral("DTSTART and DTEND differ in type");
        }
    }
    return doc;
}

} // namespace vexatest
