/*
 * Keeps a CalDAV item in two forms at once: the unfolded lines of its iCalendar text (FLines) and
 * fields parsed from them. SetiCal fills both, the setters change a field and patch its line, and
 * BuildiCal turns the lines back into text, so properties this code doesn't know survive a round
 * trip. FItemBegin is the index of the component's BEGIN line; property lookups run from there to
 * the first END of a VEVENT or VTODO. Store and Delete send the item to the calendar's server
 * under conditions built from Stored and ETag, or only mark it when batching.
 */
#include "sync/dav/CDItem.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"

#include <QRandomGenerator>

#include <cmath>

namespace CalDAV {

// Gives the basic iCalendar form without a zone mark: 5 March 2024, 09:07:02 becomes
// 20240305T090702. Milliseconds are dropped, and callers whose time is in UTC append the Z
// themselves.
QString FormatCalDAVDateTime(TDateTime T) {
    int y, m, d, h, n, s, ms;
    T.DecodeDate(y, m, d);
    T.DecodeTime(h, n, s, ms);
    // Fixed digits, whatever the locale.
    char16_t out[15];
    // Fills a field from its last digit back, so short values get leading zeros: 7 in two digits
    // is written as 7, then 0 before it. Digits beyond the field's width are cut off.
    auto put = [&out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, y, 4);
    put(4, m, 2);
    put(6, d, 2);
    out[8] = u'T';
    put(9, h, 2);
    put(11, n, 2);
    put(13, s, 2);
    return QString(reinterpret_cast<const QChar*>(out), 15);
}

// The first eight characters are the date part, 20240305 in 20240305T090702.
QString FormatICalDate(TDateTime T) {
    return FormatCalDAVDateTime(T).left(8);
}

} // namespace CalDAV

using namespace CalDAV;

namespace {

[[noreturn]] void IndexError(int Index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

bool Starts(const QString& Line, QStringView Prefix) {
    return QStringView(Line).startsWith(Prefix);
}

bool IsItemBeginLine(const QString& Line) {
    if (!CalDAVPropIs(CalDAVPropName(Line), u"BEGIN")) return false;
    const QString v = iCal::GetICalValue(Line);
    return v == QStringLiteral("VEVENT") || v == QStringLiteral("VTODO");
}

bool IsItemEndLine(const QString& Line) {
    if (!CalDAVPropIs(CalDAVPropName(Line), u"END")) return false;
    const QString v = iCal::GetICalValue(Line);
    return v == QStringLiteral("VEVENT") || v == QStringLiteral("VTODO");
}

// Takes the zone name out of a parameter list, without the quotes that may surround it:
// TZID="Europe/Paris";VALUE=DATE-TIME gives Europe/Paris. Empty when there is no TZID.
QString TZIDOf(const QString& Params) {
    const qsizetype p = Params.indexOf(QStringLiteral("TZID="));
    if (p < 0) return QString();
    QString id = Params.mid(p + 5);
    const qsizetype semi = id.indexOf(u';');
    if (semi >= 0) id.truncate(semi);
    return id.remove(u'"');
}

} // namespace

// The property name ends at the first colon or semicolon, and a line without any colon has no
// name. A group prefix is dropped, so item1.DTSTART;TZID=Europe/Paris:20240305T090702 gives
// DTSTART. The result is a view into Line and must not outlive it or a change to it.
QStringView CalDAVPropName(const QString& Line) {
    qsizetype end = -1;
    bool colon = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == u':' || c == u';') {
            end = i;
            break;
        }
    }
    if (end < 0) return {};
    if (Line[end] == u':')
        colon = true;
    else
        colon = Line.indexOf(u':', end) >= 0;
    if (!colon) return {};
    QStringView name = QStringView(Line).left(end);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

// A Z in the value means UTC and wins over any TZID. A line without a TZID, or with one the table
// doesn't know, gives a null zone instead of an exception.
TBundledTimeZone CalDAVLineZone(const QString& Line) {
    if (iCal::GetICalValue(Line).contains(u'Z')) return TBundledTimeZone::UTC();
    const QString id = TZIDOf(iCal::GetICalParams(Line));
    if (id.isEmpty()) return {};
    try {
        return TBundledTimeZone::GetTimeZone(id);
    } catch (const EBundledTimeZoneError&) {
        return {};
    }
}

// Widens the search step by step: first the bundled table, then the iCalendar names, and last the
// VTIMEZONE block that came with this item's own text. A zone found in the later steps is named by
// the TZID of the line. Null means that none of them knew it, or that the line names no zone.
TBundledTimeZone TCDItem::LineZone(const QString& Line) const {
    const TBundledTimeZone known = CalDAVLineZone(Line);
    if (!known.IsNull()) return known;
    const QString id = TZIDOf(iCal::GetICalParams(Line));
    if (id.isEmpty()) return {};
    QTimeZone zone = iCal::ICalTimeZone(id);
    if (!zone.isValid()) {
        const auto own = FZoneBlocks.constFind(id);
        if (own != FZoneBlocks.constEnd()) zone = iCal::ICalZoneOfBlock(*own);
    }
    return zone.isValid() ? TBundledTimeZone::Named(id, zone) : TBundledTimeZone();
}

// --- Reminders ------------------------------------------------------------------

TDateTime TCDReminder::DateTimeInLocalTZ() const {
    return DateTime == 0 ? TDateTime() : UTCToLocal(DateTime);
}

void TCDReminder::SetDateTimeInLocalTZ(TDateTime Value) {
    DateTime = Value == 0 ? TDateTime() : LocalToUTC(Value);
}

// Without a calendar there is no default zone to convert to, so the UTC value is returned as it
// is; the setter below mirrors this.
TDateTime TCDReminder::DateTimeInDefaultTZ() const {
    if (DateTime == 0) return TDateTime();
    return FCalendar ? FCalendar->DefaultTimeZone().ToLocalTime(DateTime) : DateTime;
}

void TCDReminder::SetDateTimeInDefaultTZ(TDateTime Value) {
    DateTime = Value == 0 || !FCalendar ? Value : FCalendar->DefaultTimeZone().ToUniversalTime(Value);
}

// The sign goes before the P and the count after it is positive: -15 minutes gives -PT15M, 2 weeks
// gives P2W. Hours and minutes need the T that opens the time part of a duration; days and weeks
// must not have it. rpDateTime has no duration of its own and ends up in the minutes form.
QString FormatTriggerDuration(TReminderPeriod Period, int Count) {
    QString s = QStringLiteral("P");
    if (Count < 0) {
        s = QStringLiteral("-P");
        Count = -Count;
    }
    switch (Period) {
    case rpMinutes:
        return s + QStringLiteral("T%1M").arg(Count);
    case rpHours:
        return s + QStringLiteral("T%1H").arg(Count);
    case rpDays:
        return s + QStringLiteral("%1D").arg(Count);
    case rpWeeks:
        return s + QStringLiteral("%1W").arg(Count);
    case rpDateTime:
        break;
    }
    return s + QStringLiteral("T%1M").arg(Count);
}

// The parsed value counts days, and the largest unit that divides it evenly is chosen: 14 becomes
// 2 weeks, 3 stays 3 days, 0.25 is 360 minutes and so 6 hours, while 90 minutes stay 90 minutes. A
// zero trigger reads as 0 minutes.
void ReadTrigger(const QString& Line, TCDReminder& Reminder) {
    const double d = iCal::ParseICalLineDateTime(Line, false);
    const double whole = std::round(d);
    // Day fractions are floating point, so a whole number is recognised within a small tolerance
    // instead of by equality.
    if (d > 0 && std::fabs(d - whole) < 1e-9) {
        const int n = int(whole);
        if (n % 7 == 0) {
            Reminder.Period = rpWeeks;
            Reminder.PeriodsCount = n / 7;
        } else {
            Reminder.Period = rpDays;
            Reminder.PeriodsCount = n;
        }
        return;
    }
    // Rounding matters here: 15 minutes are 0.0104166... days, and cutting off the product could
    // give 14.
    const int m = int(std::llround(std::fabs(d) * 1440.0));
    if (m > 0 && m % 60 == 0) {
        Reminder.Period = rpHours;
        Reminder.PeriodsCount = m / 60;
    } else {
        Reminder.Period = rpMinutes;
        Reminder.PeriodsCount = m;
    }
}

// --- Items ----------------------------------------------------------------------

TCDItem::TCDItem(TCDCalendar* Calendar) : FCalendar(Calendar) {
    if (FCalendar->UsedExtension().trimmed().isEmpty()) FCalendar->SetUsedExtension(QStringLiteral(".ics"));
    // The random number keeps items created within the same second from getting the same name.
    FHRef = FCalendar->BaseURL() + FormatCalDAVDateTime(TDateTime::Now()) +
            QString::number(QRandomGenerator::global()->bounded(0x7fffffff)) + FCalendar->UsedExtension();
}

TCDItem::~TCDItem() = default;

// The UID is the file name in FHRef without its extension, so FHRef has to be set before this
// runs.
void TCDItem::SetTemplateFields() {
    FProdId = FCalendar->ProdId.isEmpty() ? QStringLiteral("-//Quenterra Ltd.//Zelvan CalDAV Component")
                                          : FCalendar->ProdId;
    FUID = RemoveFileExt(ExtractHRefFileName(FHRef));
}

// Builds the smallest complete text the other methods can work on: FindProperty and SetLine need
// the BEGIN line, ItemEnd the END line, and BuildiCal takes the last line to be the calendar's
// END.
void TCDItem::SetTemplate(const QString& Component) {
    SetTemplateFields();
    FLines = {QStringLiteral("BEGIN:VCALENDAR"),
              QStringLiteral("VERSION:2.0"),
              QStringLiteral("PRODID:") + FProdId,
              QStringLiteral("CALSCALE:GREGORIAN"),
              QStringLiteral("BEGIN:") + Component,
              QStringLiteral("DTSTAMP:") + FormatCalDAVDateTime(LocalToUTC(TDateTime::Now())) + u'Z',
              QStringLiteral("UID:") + FUID,
              QStringLiteral("SEQUENCE:0"),
              QStringLiteral("END:") + Component,
              QStringLiteral("END:VCALENDAR")};
    // Index of the BEGIN line of the component in the list above, after VCALENDAR, VERSION, PRODID
    // and CALSCALE. It must follow any change to those header lines.
    FItemBegin = 4;
}

// Replaces the whole content in passes that depend on their order: split and unfold, take out
// METHOD, the item's X- lines and the time-zone blocks, and only then look for FItemBegin, since
// each removal shifts the indexes. BuildiCal puts the X- lines and zones back.
void TCDItem::SetiCal(const QString& Value) {
    FCustomFields.clear();
    // Split at CR, LF or CR LF and unfold: only a leading space continues.
    QStringList lines;
    {
        qsizetype start = 0;
        const qsizetype n = Value.size();
        auto push = [&](qsizetype end) {
            const QStringView line = QStringView(Value).mid(start, end - start);
            if (!lines.isEmpty() && !line.isEmpty() && line[0] == u' ')
                lines.last() += line.mid(1);
            else
                lines.append(line.toString());
        };
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = Value[i];
            if (c == u'\r' || c == u'\n') {
                push(i);
                if (c == u'\r' && i + 1 < n && Value[i + 1] == u'\n') ++i;
                start = i + 1;
            }
        }
        // A closing line break ends the last line; it starts no empty one.
        if (start < n || lines.isEmpty()) push(n);
    }
    // A CalDAV server may not store an object with a METHOD, which belongs to scheduling messages
    // such as mailed invitations.
    lines.removeIf([](const QString& l) { return !l.isEmpty() && l[0] == u'M' && Starts(l, u"METHOD:"); });
    // The component's own X- lines, directly inside the first VEVENT/VTODO.
    int depth = 0;
    // depth is 1 only directly inside the item. An inner BEGIN lowers it and the matching END
    // raises it again, so with a VALARM it runs 1, 0, 1 and the alarm's X- lines stay in place.
    // The calendar's own BEGIN makes it -1, which keeps header lines such as X-WR-CALNAME out too.
    // The scan ends with the first component, so X- lines of changed occurrences stay in the text.
    for (qsizetype i = 0; i < lines.size();) {
        const QString& l = lines[i];
        const QChar first = l.isEmpty() ? QChar() : l[0];
        if (first == u'E') {
            if (Starts(l, u"END:VEVENT") || Starts(l, u"END:VTODO")) break;
            if (Starts(l, u"END:")) ++depth;
        } else if (first == u'B') {
            if (Starts(l, u"BEGIN:VEVENT") || Starts(l, u"BEGIN:VTODO"))
                depth = 1;
            else if (Starts(l, u"BEGIN:"))
                --depth;
        } else if (first == u'X' && depth == 1 && Starts(l, u"X-")) {
            // In their order: a server's own properties come back as it wrote them.
            FCustomFields.append(iCal::UnescapeICalText(l));
            lines.removeAt(i);
            continue;
        }
        ++i;
    }
    // Clears what an earlier text may have left, because a property missing from the new one is
    // never assigned below. FUID is not cleared: a text without a UID keeps the one the item had.
    FTitle.clear();
    FDescription.clear();
    FCategories.clear();
    FLocation.clear();
    FRepeatRule.clear();
    FPrivacy = epPublic;
    FItemBegin = 0;
    FSequence = 0;
    FStartTimeTZ = {};
    FEndTimeTZ = {};
    FReminders.clear();
    FLastModified = 0;
    FDTStamp = 0;
    // Time-zone definitions are written again from the table; a block that
    // never closes stays as it stands, so nothing after it is lost.
    auto isLine = [](const QString& l, QStringView text) {
        // Comparing the first character rules out most lines before the costlier trim; a line that
        // starts with white space still gets the full check.
        if (l.isEmpty() || (l[0] != text[0] && !l[0].isSpace())) return false;
        return QStringView(l).trimmed() == text;
    };
    FZoneBlocks.clear();
    for (qsizetype i = 0; i < lines.size();) {
        if (isLine(lines[i], u"BEGIN:VTIMEZONE")) {
            qsizetype end = i + 1;
            while (end < lines.size() && !isLine(lines[end], u"END:VTIMEZONE"))
                ++end;
            if (end < lines.size()) {
                // Kept for the TZIDs the table does not know (Outlook's,
                // a client's own): their offsets are only here.
                const QStringList block = lines.mid(i, end - i + 1);
                // The block is filed under its first TZID line, where LineZone and BuildiCal look
                // it up. A block without a TZID could not be referred to and is dropped.
                for (const QString& b : block)
                    if (iCal::GetICalPropName(b) == QStringLiteral("TZID")) {
                        const QString id = iCal::GetICalValue(b).trimmed();
                        if (!id.isEmpty()) FZoneBlocks.insert(id, block);
                        break;
                    }
                // i stays where it is, as the line after the block has moved to this index.
                lines.remove(i, end - i + 1);
                continue;
            }
            break;
        }
        ++i;
    }
    FLines = std::move(lines);
    // The first VEVENT or VTODO is the item itself. If there is none, FItemBegin stays 0 and the
    // loop below starts at the first line.
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (IsItemBeginLine(FLines[i])) {
            FItemBegin = int(i);
            break;
        }
    // Reads the fields from the first component only and stops at its END, so the VEVENTs of
    // changed occurrences after it don't overwrite the values of the series. The lines themselves
    // are not touched.
    for (qsizetype i = FItemBegin; i < FLines.size(); ++i) {
        const QString& l = FLines[i];
        const QStringView name = CalDAVPropName(l);
        if (name.isEmpty()) continue;
        if (CalDAVPropIs(name, u"END") && IsItemEndLine(l)) break;
        if (CalDAVPropIs(name, u"BEGIN") && iCal::GetICalValue(l) == QStringLiteral("VALARM")) {
            auto r = std::make_unique<TCDReminder>(FCalendar);
            // Consumes the alarm up to its END line, which the outer loop then steps over. Without
            // this inner loop the alarm's DESCRIPTION would be taken for the item's.
            for (++i; i < FLines.size() && FLines[i] != QStringLiteral("END:VALARM"); ++i) {
                const QString& a = FLines[i];
                const QString an = iCal::GetICalPropName(a);
                if (an == QStringLiteral("TRIGGER")) {
                    if (a.contains(QStringLiteral("VALUE=DATE-TIME"))) {
                        r->Period = rpDateTime;
                        r->DateTime = iCal::ParseICalLineDateTime(a, false);
                    } else {
                        ReadTrigger(a, *r);
                    }
                } else if (an == QStringLiteral("ACTION")) {
                    r->Method = iCal::GetICalValue(a) == QStringLiteral("EMAIL") ? rmEmail : rmPopUp;
                }
            }
            // One reminder is added for each VALARM met, in text order; WriteReminder and
            // DeleteReminder count the blocks by that order.
            FReminders.push_back(std::move(r));
        } else if (CalDAVPropIs(name, u"LAST-MODIFIED")) {
            FLastModified = iCal::ParseICalLineDateTime(l, false);
        } else if (CalDAVPropIs(name, u"DTSTAMP")) {
            FDTStamp = iCal::ParseICalLineDateTime(l, false);
        } else if (CalDAVPropIs(name, u"SUMMARY")) {
            FTitle = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"DESCRIPTION")) {
            FDescription = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"CATEGORIES")) {
            FCategories = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"LOCATION")) {
            FLocation = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"UID")) {
            FUID = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"RRULE")) {
            FRepeatRule = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"CLASS")) {
            // Only PRIVATE is told apart; other values, such as CONFIDENTIAL, read as public.
            // Their line stays in the text until the privacy is really changed.
            FPrivacy = iCal::GetICalValue(l) == QStringLiteral("PRIVATE") ? epPrivate : epPublic;
        } else if (CalDAVPropIs(name, u"SEQUENCE")) {
            bool ok = false;
            const int v = iCal::GetICalValue(l).trimmed().toInt(&ok);
            FSequence = ok ? v : 0;
        }
    }
    // From now on WriteConditions treats the item as present on the server and no longer demands
    // that its name be free.
    Stored = true;
}

// Renaming from outside also gives the item a new UID, taken from the file name: .../abc.ics gives
// abc. The UID line follows when BuildiCal writes FUID. Use ChangeHRef where the UID has to stay.
void TCDItem::SetHRef(const QString& Value) {
    if (Value == FHRef) return;
    ChangeHRef(Value);
    FUID = RemoveFileExt(ExtractHRefFileName(Value));
}

QString TCDItem::ID() const {
    return FUID.isEmpty() ? ExtractHRefFileName(FHRef) : FUID;
}

void TCDItem::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FLines.size()) IndexError(Index);
}

// The index of the first closing line, which is the item's own because changed occurrences come
// after it; -1 when the text has none. Insertions and removals shift it, so it has to be asked for
// again after them.
int TCDItem::ItemEnd() const {
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString& l = FLines[i];
        if (!l.isEmpty() && l[0] == u'E' && (Starts(l, u"END:VEVENT") || Starts(l, u"END:VTODO")))
            return int(i);
    }
    return -1;
}

// Finds the first line of that name belonging to the item itself. Lines in nested blocks are
// skipped by counting BEGIN and END, so a search for DESCRIPTION doesn't return an alarm's. If the
// END line is missing, the search runs to the end of the text; -1 means not found.
int TCDItem::FindProperty(const QString& Name) const {
    const int end = ItemEnd();
    const int last = end < 0 ? int(FLines.size()) : end;
    int nesting = 0;
    for (int i = FItemBegin + 1; i < last; ++i) {
        const QStringView n = CalDAVPropName(FLines[i]);
        if (CalDAVPropIs(n, u"BEGIN")) {
            ++nesting;
        } else if (CalDAVPropIs(n, u"END")) {
            --nesting;
        } else if (nesting == 0 && !n.isEmpty() && CalDAVPropIs(n, Name)) {
            return i;
        }
    }
    return -1;
}

// Prefix replaces the name at the start of the written line, for instance to add parameters, while
// the search still goes by Name. An empty Value writes an empty property and doesn't remove the
// line.
void TCDItem::SetProperty(const QString& Name, const QString& Value, const QString& Prefix) {
    SetLine(Name, (Prefix.isEmpty() ? Name : Prefix) + u':' + Value);
}

// An existing line is replaced as a whole, its old parameters included. A new one goes directly
// after BEGIN, which is certain to lie outside any nested alarm.
void TCDItem::SetLine(const QString& Name, const QString& Line) {
    const int i = FindProperty(Name);
    if (i >= 0) {
        FLines[i] = Line;
        return;
    }
    CheckIndex(FItemBegin);
    FLines.insert(FItemBegin + 1, Line);
}

void TCDItem::RemoveProperty(const QString& Name) {
    const int i = FindProperty(Name);
    if (i >= 0) FLines.removeAt(i);
}

// Like FindProperty, but for properties that may occur several times; the lines come back complete
// and in text order.
QStringList TCDItem::PropertyLines(const QString& Name) const {
    QStringList out;
    const int end = ItemEnd();
    const int last = end < 0 ? int(FLines.size()) : end;
    int nesting = 0;
    for (int i = FItemBegin + 1; i < last; ++i) {
        const QStringView n = CalDAVPropName(FLines[i]);
        if (CalDAVPropIs(n, u"BEGIN")) ++nesting;
        else if (CalDAVPropIs(n, u"END")) --nesting;
        else if (nesting == 0 && !n.isEmpty() && CalDAVPropIs(n, Name)) out << FLines[i];
    }
    return out;
}

void TCDItem::SetPropertyLines(const QString& Name, const QStringList& Lines) {
    // The search starts afresh after each removal, because the remaining lines move up.
    for (int i = FindProperty(Name); i >= 0; i = FindProperty(Name)) FLines.removeAt(i);
    CheckIndex(FItemBegin);
    // Inserting from the last to the first at one fixed index leaves them in the given order: for
    // A, B first B goes in, then A in front of it. An empty list only removes.
    for (qsizetype k = Lines.size() - 1; k >= 0; --k) FLines.insert(FItemBegin + 1, Lines[k]);
}

// T has to be a wall time of Zone already, as nothing is converted here. A named zone gives
// DTSTART;TZID=Europe/Paris:20240305T090702, UTC gives DTSTART:20240305T090702Z, and a null zone
// gives the bare floating form.
QString TCDItem::DateTimeLine(const QString& Name, const TBundledTimeZone& Zone, TDateTime T) {
    if (!Zone.IsNull() && !Zone.IsUTC()) return Name + QStringLiteral(";TZID=") + Zone.ID() + u':' + FormatCalDAVDateTime(T);
    // Midnight UTC is an instant too: without Z it would read as floating.
    if (Zone.IsUTC()) return Name + u':' + FormatCalDAVDateTime(T) + u'Z';
    return Name + u':' + FormatCalDAVDateTime(T);
}

void TCDItem::SetDateTimeProperty(const QString& Name, const TBundledTimeZone& Zone, TDateTime T) {
    SetLine(Name, DateTimeLine(Name, Zone, T));
}

// An unchanged value returns early here and in the setters below, which keeps the server's own
// line with its parameters; a changed one is written over the whole line. The field holds plain
// text, the line the escaped form.
void TCDItem::SetTitle(const QString& Value) {
    if (Value == FTitle) return;
    FTitle = Value;
    SetProperty(QStringLiteral("SUMMARY"), iCal::EscapeICalText(Value));
}

void TCDItem::SetDescription(const QString& Value) {
    if (Value == FDescription) return;
    FDescription = Value;
    SetProperty(QStringLiteral("DESCRIPTION"), iCal::EscapeICalText(Value));
}

void TCDItem::SetLocation(const QString& Value) {
    if (Value == FLocation) return;
    FLocation = Value;
    SetProperty(QStringLiteral("LOCATION"), iCal::EscapeICalText(Value));
}

void TCDItem::SetCategories(const QString& Value) {
    if (Value == FCategories) return;
    FCategories = Value;
    // Written without escaping, because the commas between categories are separators and must not
    // become part of a name.
    SetProperty(QStringLiteral("CATEGORIES"), Value);
}

void TCDItem::SetPrivacy(TEventPrivacy Value) {
    if (Value == FPrivacy) return;
    FPrivacy = Value;
    SetProperty(QStringLiteral("CLASS"),
                Value == epPrivate ? QStringLiteral("PRIVATE") : QStringLiteral("PUBLIC"));
}

void TCDItem::SetRepeatRule(const QString& Value) {
    if (Value == FRepeatRule) return;
    FRepeatRule = Value;
    SetProperty(QStringLiteral("RRULE"), Value);
}

// Goes from the start's zone to UTC and on to this machine's time: 09:00 in a zone at UTC+1 is
// 08:00 UTC, or 11:00 on a machine at UTC+3. A null zone means a floating time, which is the same
// wall time everywhere, and 0 means no start; both are returned unchanged.
TDateTime TCDItem::StartTimeInLocalTZ() const {
    if (FStartTimeTZ.IsNull() || FStartTime == 0) return FStartTime;
    return UTCToLocal(FStartTimeTZ.ToUniversalTime(FStartTime));
}

// The reverse way, ending in SetStartTime so that the derived class also updates its lines. The
// zone of the start stays; only its wall time changes.
void TCDItem::SetStartTimeInLocalTZ(TDateTime Value) {
    if (FStartTimeTZ.IsNull() || Value == 0) return SetStartTime(Value);
    SetStartTime(FStartTimeTZ.ToLocalTime(LocalToUTC(Value)));
}

TDateTime TCDItem::StartTimeInDefaultTZ() const {
    if (FStartTimeTZ.IsNull() || FStartTime == 0) return FStartTime;
    return FCalendar->DefaultTimeZone().ToLocalTime(FStartTimeTZ.ToUniversalTime(FStartTime));
}

void TCDItem::SetStartTimeInDefaultTZ(TDateTime Value) {
    if (FStartTimeTZ.IsNull() || Value == 0) return SetStartTime(Value);
    SetStartTime(FStartTimeTZ.ToLocalTime(FCalendar->DefaultTimeZone().ToUniversalTime(Value)));
}

TDateTime TCDItem::LastModifiedInLocalTZ() const {
    const TDateTime t = LastModified();
    return t == 0 ? t : UTCToLocal(t);
}

// Not a mere read: it moves the UID line, has the recurrence lines rewritten and may rename TZIDs
// in FLines. With ComponentOnly the result is just the VEVENT or VTODO, without calendar header,
// time zones or changed occurrences. A text without a closing line raises the index error.
QString TCDItem::BuildiCal(bool ComponentOnly) {
    // Comes first so that a UID line with parameters is turned into the plain form, which the loop
    // below can recognise and remove.
    SetProperty(QStringLiteral("UID"), FUID);
    int end = ItemEnd();
    if (end < 0) IndexError(end);
    for (int i = end - 1; i >= 0; --i)
        if (Starts(FLines[i], u"UID:")) FLines.removeAt(i);
    // The removals have shifted the closing line, so its index is taken again. The single UID then
    // stands directly before END, outside any alarm.
    end = ItemEnd();
    FLines.insert(end, QStringLiteral("UID:") + FUID);
    // Collects each TZID once, in order of first use, as a zone's definition should appear only
    // once however many lines refer to it.
    QStringList tzids;
    for (const QString& l : std::as_const(FLines)) {
        if (!l.contains(u"TZID=")) continue;
        const QString params = iCal::GetICalParams(l);
        if (!params.contains(QStringLiteral("TZID="))) continue;
        const QString id = TZIDOf(params);
        if (!id.isEmpty() && !tzids.contains(id)) tzids.append(id);
    }
    RewriteRecurrenceLines(ComponentOnly);
    CheckIndex(FItemBegin);
    QString out;
    qsizetype size = 0;
    for (const QString& l : std::as_const(FLines)) size += l.size() + 2;
    out.reserve(size + 2048);
    // Every line through the writer all iCalendar texts share: folded at
    // 75 octets, CR LF after each physical line.
    const auto line = [&out](const QString& l) { iCal::AppendICalLine(out, l); };
    // The calendar's header lines go first, then the time zones, then the item. An occurrence
    // writes no zones of its own.
    if (!ComponentOnly)
        for (int i = 0; i < FItemBegin; ++i)
            line(FLines[i]);
    if (!ComponentOnly && !IsOccurrence())
        for (const QString& id : std::as_const(tzids)) {
            TBundledTimeZone zone;
            try {
                zone = TBundledTimeZone::GetTimeZone(id);
            } catch (const EBundledTimeZoneError&) {
            }
            if (zone.IsNull() || !FCalendar->TimeZoneAvailable(zone.ID())) {
                // A zone of the item's own goes back with its definition: a
                // TZID without one is refused by servers.
                const auto own = FZoneBlocks.constFind(id);
                if (own != FZoneBlocks.constEnd())
                    for (const QString& l : *own) line(l);
                continue;
            }
            // This text is appended as it comes and not passed through the line writer, so it has
            // to be folded and ended with line breaks already.
            out += FCalendar->GetVTimeZone(zone);
            if (zone.ID() == id) continue;
            // The table knows this zone under another ID, which its definition carries. The lines
            // must use that ID as well, or their TZID would point to no definition.
            for (QString& l : FLines)
                if (iCal::GetICalParams(l).contains(id)) {
                    const qsizetype p = l.indexOf(id);
                    l.replace(p, id.size(), zone.ID());
                }
        }
    line(FLines[FItemBegin]);
    // The X- lines that SetiCal took out return right after BEGIN, in their old order.
    for (const QString& f : std::as_const(FCustomFields))
        line(iCal::ICalKeptPropertyLine(f));
    // The last line is held back: it closes the calendar, and changed occurrences have to be
    // written before it.
    for (qsizetype i = FItemBegin + 1; i < FLines.size() - 1; ++i)
        line(FLines[i]);
    if (!ComponentOnly) {
        AppendOccurrences(out);
        line(FLines.last());
    }
    return out;
}

// The item keeps ownership; the pointer is valid until the reminder is deleted or replaced or a
// new text is set.
TCDReminder* TCDItem::GetReminder(int Index) const {
    if (Index < 0 || Index >= int(FReminders.size())) IndexError(Index);
    return FReminders[size_t(Index)].get();
}

// Takes ownership of Value, which must not be null. The new block goes in before the item's END
// and so becomes its last alarm, matching the last place in FReminders. It is inserted with empty
// values that WriteReminder then fills in.
void TCDItem::AddReminder(std::unique_ptr<TCDReminder> Value) {
    const int end = ItemEnd();
    if (end < 0) IndexError(end);
    TCDReminder* r = Value.get();
    FReminders.push_back(std::move(Value));
    const QStringList block{QStringLiteral("BEGIN:VALARM"),
                            QStringLiteral("X-WR-ALARMUID:") + FormatCalDAVDateTime(TDateTime::Now()) +
                                QString::number(QRandomGenerator::global()->bounded(0x7fffffff)),
                            QStringLiteral("ACTION:"),
                            QStringLiteral("DESCRIPTION:"),
                            QStringLiteral("TRIGGER:"),
                            QStringLiteral("END:VALARM")};
    for (qsizetype i = 0; i < block.size(); ++i)
        FLines.insert(end + i, block[i]);
    (void)r;
    WriteReminder(ReminderCount() - 1);
}

// Passing null, or the reminder already held at Index, keeps the object and only writes its
// present values to the text.
void TCDItem::SetReminder(int Index, std::unique_ptr<TCDReminder> Value) {
    if (Index < 0 || Index >= int(FReminders.size())) IndexError(Index);
    if (Value && Value.get() != FReminders[size_t(Index)].get()) FReminders[size_t(Index)] = std::move(Value);
    WriteReminder(Index);
}

// Finds the alarm block by counting, as the reminder at Index belongs to the VALARM number Index +
// 1. Only the DESCRIPTION, TRIGGER and ACTION lines present in it are replaced; others, such as an
// alarm's UID, stay, and absent ones are not added.
void TCDItem::WriteReminder(int Index) {
    if (Index < 0 || Index >= int(FReminders.size())) IndexError(Index);
    const TCDReminder& r = *FReminders[size_t(Index)];
    const int end = ItemEnd();
    int count = 0;
    int i = 0;
    for (; i < FLines.size() && i != end; ++i)
        if (iCal::GetICalPropName(FLines[i]) == QStringLiteral("BEGIN") &&
            iCal::GetICalValue(FLines[i]) == QStringLiteral("VALARM") && ++count == Index + 1)
            break;
    if (count != Index + 1) IndexError(Index);
    for (++i;; ++i) {
        // Ends the search with an exception if the block has no END:VALARM, since the loop has no
        // bound of its own.
        CheckIndex(i);
        QString& l = FLines[i];
        const QString n = iCal::GetICalPropName(l);
        if (n == QStringLiteral("END") && iCal::GetICalValue(l) == QStringLiteral("VALARM")) break;
        if (n == QStringLiteral("DESCRIPTION"))
            l = IsTask() ? QStringLiteral("DESCRIPTION:Task reminder")
                         : QStringLiteral("DESCRIPTION:Event reminder");
        else if (n == QStringLiteral("TRIGGER"))
            l = r.Period == rpDateTime
                    ? QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + FormatCalDAVDateTime(r.DateTime) + u'Z'
                    : QStringLiteral("TRIGGER;RELATED=START:") +
                          FormatTriggerDuration(r.Period, r.PeriodsCount);
        else if (n == QStringLiteral("ACTION"))
            l = r.Method == rmPopUp ? QStringLiteral("ACTION:DISPLAY") : QStringLiteral("ACTION:EMAIL");
    }
}

// Removes the block from the text and the object from FReminders together, since one without the
// other would shift the numbering that pairs them. The block's begin and end are both found first,
// so a failed search changes neither.
void TCDItem::DeleteReminder(int Index) {
    if (Index < 0 || Index >= int(FReminders.size())) IndexError(Index);
    const int end = ItemEnd();
    int count = 0;
    int begin = -1;
    for (int i = FItemBegin; i < FLines.size() && i != end; ++i) {
        const QString n = iCal::GetICalPropName(FLines[i]);
        if (n == QStringLiteral("BEGIN") && iCal::GetICalValue(FLines[i]) == QStringLiteral("VALARM") &&
            ++count == Index + 1) {
            begin = i;
            break;
        }
    }
    if (begin < 0) IndexError(Index);
    int last = begin + 1;
    for (;; ++last) {
        CheckIndex(last);
        if (iCal::GetICalPropName(FLines[last]) == QStringLiteral("END") &&
            iCal::GetICalValue(FLines[last]) == QStringLiteral("VALARM"))
            break;
    }
    FLines.remove(begin, last - begin + 1);
    FReminders.erase(FReminders.begin() + Index);
}

// With Batch it only marks the item, and the latest call wins over an earlier Delete mark.
// Otherwise it sends the item at once, and the name, Stored and ETag change only after a success
// status.
void TCDItem::Store(bool Batch) {
    if (Batch) {
        ToStore = true;
        ToDelete = false;
        return;
    }
    // These edits stay even when the request fails; a later store repeats them.
    SetProperty(QStringLiteral("DTSTAMP"), FormatCalDAVDateTime(LocalToUTC(TDateTime::Now())) + u'Z');
    RemoveProperty(QStringLiteral("LAST-MODIFIED"));
    ++FSequence;
    SetProperty(QStringLiteral("SEQUENCE"), QString::number(FSequence));
    // Only the file name of FHRef is used, so the object goes directly under the calendar's base
    // address whatever path FHRef had.
    const QString url = FCalendar->BaseURL() + ExtractHRefFileName(FHRef);
    const QByteArray body = GetiCal().toUtf8();
    THTTPHeaders headers{{"Content-Type", "text/calendar; charset=UTF-8"}};
    // Has to be read before Stored is set below: a new item must still ask that its name be free.
    headers.append(WriteConditions());
    FCalendar->HTTP().DoRequest("PUT", url, body, nullptr, {}, headers);
    const int status = FCalendar->HTTP().HTTP().Status();
    if (status < 200 || status > 299)
        throw EWebDAVError(QString::fromLatin1(FCalendar->HTTP().HTTP().StatusLine()), status);
    // Uses ChangeHRef and not SetHRef, which would derive a new UID for an item that has just been
    // saved under its present one.
    ChangeHRef(url);
    Stored = true;
    TakeETag(FCalendar->HTTP().HTTP().ResponseHeader("ETag"));
}

THTTPHeaders TCDItem::WriteConditions() const {
    // A new object never replaces one of the same name; an update or a
    // deletion only hits the version that was read, so another client's
    // edit in between is answered with 412 instead of being overwritten.
    if (!Stored) return {{"If-None-Match", "*"}};
    if (!ETag.isEmpty()) return {{"If-Match", ETag.toUtf8()}};
    // The item is stored but its version is unknown, so there is nothing to compare and the
    // request carries no condition.
    return {};
}

void TCDItem::TakeETag(const QByteArray& Value) {
    // Without one in the answer the server changed the object on the way
    // in: the next listing's ETag counts as a change, so it is read once.
    ETag = QString::fromLatin1(Value).trimmed();
}

void TCDItem::ChangeHRef(const QString& Value) {
    // FHRef already holds the new value when the calendar is told; the old one is passed along
    // because it can no longer be read from the item.
    const QString from = std::exchange(FHRef, Value);
    if (FCalendar) FCalendar->ItemHRefChanged(this, from);
}

// With Batch it only sets the marks, replacing a pending store. Otherwise the item no longer
// exists when the call returns, so neither this method nor its caller may use it afterwards.
void TCDItem::Delete(bool Batch) {
    if (Batch) {
        ToStore = false;
        ToDelete = true;
        return;
    }
    if (!FHRef.isEmpty())
        FCalendar->HTTP().DoRequest("DELETE", FCalendar->BaseURL() + ExtractHRefFileName(FHRef), QByteArray(),
                                    nullptr, {404}, WriteConditions());
    // Frees this item.
    FCalendar->RemoveItem(this);
}

// Takes over only what ties an item to its object on the server: address, version and state. Text,
// fields, UID and reminders keep their own values.
void TCDItem::Assign(const TCDItem& Item) {
    ChangeHRef(Item.FHRef);
    FLastModified = Item.FLastModified;
    ETag = Item.ETag;
    ETagOnly = Item.ETagOnly;
    Stored = Item.Stored;
}

// The name ends at the first colon or semicolon and is compared without regard to case: with
// X-COLOR;VALUE=TEXT:red stored, x-color gives red. The first match counts. An absent field and an
// empty one both give an empty string.
QString TCDItem::CustomField(const QString& Name) const {
    for (const QString& f : FCustomFields) {
        const qsizetype colon = f.indexOf(u':');
        if (colon < 0) continue;
        QStringView name = QStringView(f).left(colon);
        const qsizetype semi = name.indexOf(u';');
        if (semi >= 0) name = name.left(semi);
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return f.mid(colon + 1);
    }
    return QString();
}

// Changes the first field of that name and writes it without its former parameters:
// X-COLOR;VALUE=TEXT:red set to blue becomes X-COLOR:blue. An empty Value removes the field, and
// for an unknown name it does nothing. The text shows the change when BuildiCal next runs.
void TCDItem::SetCustomField(const QString& Name, const QString& Value) {
    for (qsizetype i = 0; i < FCustomFields.size(); ++i) {
        const QString& f = FCustomFields[i];
        const qsizetype colon = f.indexOf(u':');
        if (colon < 0) continue;
        QStringView name = QStringView(f).left(colon);
        const qsizetype semi = name.indexOf(u';');
        if (semi >= 0) name = name.left(semi);
        if (name.compare(Name, Qt::CaseInsensitive) != 0) continue;
        if (Value.isEmpty()) FCustomFields.removeAt(i);
        else FCustomFields[i] = Name + u':' + Value;
        return;
    }
    if (!Value.isEmpty()) FCustomFields << Name + u':' + Value;
}
