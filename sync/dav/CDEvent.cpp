#include "sync/dav/CDEvent.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"

#include <optional>

using namespace CalDAV;

namespace {

// ";VALUE=DATE" somewhere that is not the start of ";VALUE=DATE-TIME".
bool IsDateLine(const QString& Line) {
    const QString key = QStringLiteral(";VALUE=DATE");
    for (qsizetype p = Line.indexOf(key); p >= 0; p = Line.indexOf(key, p + 1))
        if (!QStringView(Line).mid(p).startsWith(QStringLiteral(";VALUE=DATE-TIME"))) return true;
    return false;
}

TDateTime WithTimeOf(TDateTime Date, TDateTime Time) {
    return TDateTime(Date.DatePart() + Time.TimePart());
}

// EXDATE values: separated by commas or blanks, double quotes group.
QStringList SplitList(const QString& Text) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (const QChar c : Text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u',' || c == u' ')) {
            if (!cur.isEmpty()) out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty()) out.append(cur);
    return out;
}

bool SameZone(const TBundledTimeZone& A, const TBundledTimeZone& B) {
    return A == B;
}

} // namespace

// --- Events ---------------------------------------------------------------------

namespace {
// A zone of its own, whose wall times are not UTC's.
bool CDEIsNamedZone(const TBundledTimeZone& Zone) {
    return !Zone.IsNull() && !Zone.IsUTC() && Zone.Zone().isValid();
}

// A new event's start: the current hour of today.
TDateTime StartOfThisHour() {
    const TDateTime now = TDateTime::Now();
    int h, n, s, ms;
    now.DecodeTime(h, n, s, ms);
    return TDateTime(now.DatePart() + h / 24.0);
}
} // namespace

TCDEvent::TCDEvent(TCDCalendar* Calendar, bool Template) : TCDItem(Calendar) {
    // Without the template the event reads its text right away.
    if (!Template) return;
    SetTemplate(QStringLiteral("VEVENT"));
    FStartTimeTZ = Calendar->DefaultTimeZone();
    FEndTimeTZ = Calendar->DefaultTimeZone();
    const TDateTime start = StartOfThisHour();
    FEndTime = start;
    SetStartTime(start);
    SetEndTime(TDateTime(start + 1.0 / 24.0));
}

TCDEvent::TCDEvent(TCDCalendar* Calendar, TReadsText) : TCDItem(Calendar) {
    SetTemplateFields();
    FStartTimeTZ = Calendar->DefaultTimeZone();
    FEndTimeTZ = Calendar->DefaultTimeZone();
    FStartTime = StartOfThisHour();
    FEndTime = TDateTime(FStartTime + 1.0 / 24.0);
}

TCDEvent::~TCDEvent() = default;

void TCDEvent::SetiCal(const QString& Value) {
    TCDItem::SetiCal(Value);
    FExceptions.clear();
    FRecurrenceID = 0;
    FRecurrenceIDUTC = false;
    FRecurrenceIDZone = {};
    FAllDay = false;
    bool previousWasDate = false;
    // EXDATE values named in a zone of their own, by their index.
    std::vector<std::pair<size_t, TBundledTimeZone>> exdateZones;
    qsizetype i = FItemBegin;
    // The event's own properties only: a repeating VALARM's DURATION is no end.
    int nested = 0;
    std::optional<double> duration;
    bool startIsDate = false;
    for (; i < FLines.size(); ++i) {
        const QString& l = FLines[i];
        const QStringView name = CalDAVPropName(l);
        if (name.isEmpty()) continue;
        if (CalDAVPropIs(name, u"END") && nested == 0 && iCal::GetICalValue(l) == QStringLiteral("VEVENT")) break;
        if (CalDAVPropIs(name, u"BEGIN")) {
            if (i > FItemBegin) ++nested;
            continue;
        }
        if (CalDAVPropIs(name, u"END")) {
            --nested;
            continue;
        }
        if (nested > 0) continue;
        if (CalDAVPropIs(name, u"DTSTART") || CalDAVPropIs(name, u"DTEND")) {
            const TDateTime t = iCal::ParseICalLineDateTime(l, false);
            const TBundledTimeZone zone = LineZone(l);
            if (CalDAVPropIs(name, u"DTSTART")) {
                FStartTime = t;
                FStartTimeTZ = zone;
            } else {
                FEndTime = t;
                FEndTimeTZ = zone;
            }
            const bool date = IsDateLine(l);
            FAllDay = previousWasDate && date;
            previousWasDate = date;
            if (CalDAVPropIs(name, u"DTSTART")) startIsDate = date;
        } else if (CalDAVPropIs(name, u"RECURRENCE-ID")) {
            FRecurrenceID = iCal::ParseICalLineDateTime(l, false);
            // Only a value in UTC makes a key in UTC: a date (all-day
            // series) or a floating time read as UTC would name the day
            // before for a user west of Greenwich.
            FRecurrenceIDUTC = iCal::GetICalValue(l).trimmed().endsWith(u'Z', Qt::CaseInsensitive);
            FRecurrenceIDZone = LineZone(l);
        } else if (CalDAVPropIs(name, u"DURATION")) {
            // A span from the start, in the start's zone, whichever line comes first.
            duration = iCal::ParseICalLineDateTime(l, false).Value();
        } else if (CalDAVPropIs(name, u"EXDATE")) {
            const TBundledTimeZone zone = LineZone(l);
            for (const QString& key : SplitList(iCal::GetICalText(l))) {
                if (!zone.IsNull()) exdateZones.emplace_back(FExceptions.size(), zone);
                FExceptions.emplace_back(key, nullptr);
            }
        }
    }
    if (duration) {
        FEndTime = TDateTime(FStartTime.Value() + *duration);
        FEndTimeTZ = FStartTimeTZ;
        FAllDay = startIsDate;
    }
    if (FAllDay) {
        FStartTimeTZ = {};
        FEndTimeTZ = {};
    }
    for (const auto& [index, zone] : exdateZones)
        FExceptions[index].first = KeyOfSeries(FExceptions[index].first, zone);
    // Changed occurrences: the further VEVENTs of the resource.
    for (++i; i < FLines.size();) {
        const QString& l = FLines[i];
        if (!(iCal::GetICalPropName(l) == QStringLiteral("BEGIN") &&
              iCal::GetICalValue(l) == QStringLiteral("VEVENT"))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < FLines.size() && !(iCal::GetICalPropName(FLines[end]) == QStringLiteral("END") &&
                                        iCal::GetICalValue(FLines[end]) == QStringLiteral("VEVENT")))
            ++end;
        if (end >= FLines.size()) break; // an unclosed component stays as it stands
        const QString text = FLines.mid(i, end - i + 1).join(QStringLiteral("\r\n"));
        FLines.remove(i, end - i + 1);
        auto instance = std::make_unique<TCDEvent>(FCalendar, false);
        instance->SetiCal(text);
        if (instance->FRecurrenceID != 0) {
            const bool utc = instance->FRecurrenceIDUTC;
            const QString key = FormatCalDAVDateTime(instance->FRecurrenceID) + (utc ? QStringLiteral("Z") : QString());
            FExceptions.emplace_back(KeyOfSeries(key, instance->FRecurrenceIDZone), std::move(instance));
        }
    }
}

void TCDEvent::SetAllDay(bool Value) {
    if (Value == FAllDay) return;
    FAllDay = Value;
    SetStartTime(FStartTime);
    SetEndTime(FEndTime);
}

void TCDEvent::SetStartTime(TDateTime Value) {
    if (FAllDay) Value = Value.DatePart();
    FStartTime = Value;
    SetEndTime(FEndTime);
    RemoveProperty(QStringLiteral("DTSTART"));
    if (FAllDay) {
        FStartTimeTZ = {};
        SetProperty(QStringLiteral("DTSTART"), FormatICalDate(FStartTime),
                    QStringLiteral("DTSTART;VALUE=DATE"));
    } else {
        SetDateTimeProperty(QStringLiteral("DTSTART"), FStartTimeTZ, FStartTime);
    }
    for (int i = 0; i < int(FExceptions.size()); ++i) {
        auto& [key, instance] = FExceptions[size_t(i)];
        const TDateTime moved = WithTimeOf(ExceptionWallTime(i), FStartTime);
        // A key in UTC stays in UTC: the moved wall time of the series'
        // zone, as the instant it is.
        if (key.contains(u'Z') && CDEIsNamedZone(FStartTimeTZ))
            key = FormatCalDAVDateTime(FStartTimeTZ.ToUniversalTime(moved)) + u'Z';
        else
            key = FormatCalDAVDateTime(moved) + (key.contains(u'Z') ? QStringLiteral("Z") : QString());
        if (instance) instance->FRecurrenceID = moved;
    }
}

void TCDEvent::SetEndTime(TDateTime Value) {
    if (FAllDay) Value = Value.DatePart();
    // The end is written as DTEND, by the rule every writer keeps.
    if (!FAllDay) {
        FEndTime = Value < FStartTime ? FStartTime : Value;
        iCal::SetICalEndLine(FLines, FItemBegin, DateTimeLine(QStringLiteral("DTEND"), FEndTimeTZ, FEndTime));
    } else {
        const TDateTime least(FStartTime + 1);
        FEndTime = Value < least ? least : Value;
        FEndTimeTZ = {};
        iCal::SetICalEndLine(FLines, FItemBegin, QStringLiteral("DTEND;VALUE=DATE:") + FormatICalDate(FEndTime));
    }
}

void TCDEvent::SetStartTimeTZ(const TBundledTimeZone& Zone) {
    if (SameZone(Zone, FStartTimeTZ)) return;
    FStartTimeTZ = Zone;
    SetStartTime(FStartTime);
}

void TCDEvent::SetEndTimeTZ(const TBundledTimeZone& Zone) {
    if (SameZone(Zone, FEndTimeTZ)) return;
    FEndTimeTZ = Zone;
    SetEndTime(FEndTime);
}

TDateTime TCDEvent::EndTimeInLocalTZ() const {
    return FEndTimeTZ.IsNull() ? FEndTime : UTCToLocal(FEndTimeTZ.ToUniversalTime(FEndTime));
}

void TCDEvent::SetEndTimeInLocalTZ(TDateTime Value) {
    SetEndTime(FEndTimeTZ.IsNull() ? Value : FEndTimeTZ.ToLocalTime(LocalToUTC(Value)));
}

TDateTime TCDEvent::EndTimeInDefaultTZ() const {
    return FEndTimeTZ.IsNull()
               ? FEndTime
               : FCalendar->DefaultTimeZone().ToLocalTime(FEndTimeTZ.ToUniversalTime(FEndTime));
}

void TCDEvent::SetEndTimeInDefaultTZ(TDateTime Value) {
    SetEndTime(FEndTimeTZ.IsNull()
                   ? Value
                   : FEndTimeTZ.ToLocalTime(FCalendar->DefaultTimeZone().ToUniversalTime(Value)));
}

const QString& TCDEvent::ExceptionKey(int Index) const {
    if (Index < 0 || Index >= ExceptionsCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FExceptions[size_t(Index)].first;
}

TDateTime TCDEvent::GetExceptionOrigDateTime(int Index) const {
    const QString& key = ExceptionKey(Index);
    // An all-day series' exception is a day, also when written as midnight
    // UTC (earlier versions did): converted, it would be the day before
    // west of Greenwich.
    if (FAllDay) return iCal::ParseICalDateTime(key, false).DatePart();
    if (key.contains(u'Z')) return iCal::ParseICalDateTime(key, true);
    // Any other key is a wall time of the series' zone; the program keeps
    // occurrences in this machine's time, where 08:00 in Tokyo is the
    // evening before in New York.
    return WallToLocal(iCal::ParseICalDateTime(key, false));
}

TDateTime TCDEvent::ExceptionWallTime(int Index) const {
    const QString& key = ExceptionKey(Index);
    // An occurrence named in UTC falls on the day of the series' own zone,
    // which need not be this machine's day (08:00 in Tokyo is the evening
    // before in New York).
    if (key.contains(u'Z') && CDEIsNamedZone(FStartTimeTZ))
        return FStartTimeTZ.ToLocalTime(iCal::ParseICalDateTime(key, false));
    if (key.contains(u'Z') && FStartTimeTZ.IsUTC()) return iCal::ParseICalDateTime(key, false);
    if (key.contains(u'Z') && !FAllDay) return iCal::ParseICalDateTime(key, true);
    const TDateTime t = iCal::ParseICalDateTime(key, false);
    return FAllDay ? TDateTime(t.DatePart()) : t;
}

TDateTime TCDEvent::WallToLocal(TDateTime Wall) const {
    if (FAllDay || FStartTimeTZ.IsNull()) return Wall;
    return UTCToLocal(FStartTimeTZ.ToUniversalTime(Wall));
}

TDateTime TCDEvent::OccurrenceWallTime(TDateTime LocalDate) const {
    const double day = LocalDate.DatePart();
    if (FAllDay || FStartTimeTZ.IsNull()) return WithTimeOf(TDateTime(day), FStartTime);
    // The series' occurrence that falls on that day here: its own day lies
    // as far from this machine's as the start's does, give or take a day
    // where a change of daylight saving moves the hour across midnight.
    const double shift = WallToLocal(FStartTime).DatePart() - FStartTime.DatePart();
    for (const double delta : {0.0, -1.0, 1.0}) {
        const TDateTime wall = WithTimeOf(TDateTime(day - shift + delta), FStartTime);
        if (WallToLocal(wall).DatePart() == day) return wall;
    }
    return WithTimeOf(TDateTime(day - shift), FStartTime);
}

QString TCDEvent::KeyOfSeries(const QString& Key, const TBundledTimeZone& KeyZone) const {
    // Keys in UTC, floating ones and those of the start's own zone are
    // already read as the series names its occurrences; an all-day series
    // counts days.
    if (FAllDay || KeyZone.IsNull() || KeyZone.IsUTC() || !KeyZone.Zone().isValid() || KeyZone == FStartTimeTZ)
        return Key;
    // Another client may name an occurrence in another zone (08:00 in Tokyo
    // as 19:00 the evening before in New York): read as a wall time of the
    // series' zone it would name another occurrence, and be written so.
    const TDateTime utc = KeyZone.ToUniversalTime(iCal::ParseICalDateTime(Key, false));
    if (CDEIsNamedZone(FStartTimeTZ)) return FormatCalDAVDateTime(FStartTimeTZ.ToLocalTime(utc));
    if (FStartTimeTZ.IsUTC()) return FormatCalDAVDateTime(utc) + u'Z';
    // A floating series keeps its occurrences in this machine's time.
    return FormatCalDAVDateTime(UTCToLocal(utc));
}

TCDEvent* TCDEvent::GetExceptionInstance(int Index) const {
    ExceptionKey(Index);
    return FExceptions[size_t(Index)].second.get();
}

QString TCDEvent::NewExceptionKey(TDateTime OccurrenceDate) const {
    if (FRecurrenceID != 0) throw EVexaError(QStringLiteral("Can not add exception to occurrence instance"));
    // A day of this machine's calendar, named as the series names its
    // occurrences: a wall time of its zone, or an instant in UTC.
    const QString key = FormatCalDAVDateTime(OccurrenceWallTime(OccurrenceDate)) +
                        (!FAllDay && FStartTimeTZ.IsUTC() ? QStringLiteral("Z") : QString());
    for (const auto& e : FExceptions)
        if (e.first == key)
            throw EVexaError(QStringLiteral("Exception for date \"%1\" already exists").arg(key));
    return key;
}

int TCDEvent::AddRemovalException(TDateTime OccurrenceDate) {
    const QString key = NewExceptionKey(OccurrenceDate);
    FExceptions.emplace_back(key, nullptr);
    return ExceptionsCount() - 1;
}

int TCDEvent::AddChangingException(TDateTime OccurrenceDate) {
    const QString key = NewExceptionKey(OccurrenceDate);
    auto instance = std::make_unique<TCDEvent>(FCalendar, false);
    instance->SetiCal(BuildiCal(true));
    const TDateTime original = OccurrenceWallTime(OccurrenceDate);
    const double days = original.DatePart() - FStartTime.DatePart();
    instance->SetStartTime(TDateTime(FStartTime + days));
    instance->SetEndTime(TDateTime(FEndTime + days));
    instance->SetRepeatRule(QString());
    instance->FRecurrenceID = original;
    FExceptions.emplace_back(key, std::move(instance));
    return ExceptionsCount() - 1;
}

void TCDEvent::DeleteException(int Index) {
    ExceptionKey(Index);
    FExceptions.erase(FExceptions.begin() + Index);
}

QString TCDEvent::OccurrenceLine(const QString& Name, TDateTime T) const {
    // RECURRENCE-ID takes the value type of the series' DTSTART, and EXDATE
    // the same, or other readers (vobject, libical) cannot match the day.
    if (FRecurrenceID != 0 ? FSeriesAllDay : FAllDay)
        return Name + QStringLiteral(";VALUE=DATE:") + FormatICalDate(T.DatePart());
    const TBundledTimeZone& zone = FRecurrenceID != 0 && FSeriesZoneKnown ? FSeriesZone : FStartTimeTZ;
    if (!zone.IsNull() && zone.ID() != QStringLiteral("UTC"))
        return Name + QStringLiteral(";TZID=") + zone.ID() + u':' + FormatCalDAVDateTime(T);
    // A floating series has floating exceptions, as its start is written.
    if (zone.IsNull()) return Name + u':' + FormatCalDAVDateTime(T);
    return Name + u':' + FormatCalDAVDateTime(T) + u'Z';
}

void TCDEvent::RewriteRecurrenceLines(bool ComponentOnly) {
    auto removeBeforeEnd = [this](const char* prefix) {
        const int end = ItemEnd();
        for (int i = end - 1; i >= FItemBegin; --i)
            if (FLines[i].startsWith(QLatin1String(prefix))) FLines.removeAt(i);
    };
    removeBeforeEnd("RECURRENCE-ID");
    if (FRecurrenceID != 0) {
        FLines.insert(ItemEnd(), OccurrenceLine(QStringLiteral("RECURRENCE-ID"), FRecurrenceID));
        removeBeforeEnd("RRULE");
    }
    removeBeforeEnd("EXDATE");
    if (ComponentOnly) return;
    for (int i = 0; i < ExceptionsCount(); ++i) {
        if (FExceptions[size_t(i)].second) continue;
        const TDateTime date = ExceptionWallTime(i).DatePart();
        if (date < FStartTime.DatePart()) continue;
        FLines.insert(ItemEnd(), OccurrenceLine(QStringLiteral("EXDATE"), WithTimeOf(date, FStartTime)));
    }
}

void TCDEvent::AppendOccurrences(QString& Out) {
    for (int i = 0; i < ExceptionsCount(); ++i) {
        TCDEvent* instance = FExceptions[size_t(i)].second.get();
        if (!instance) continue;
        const TDateTime date = ExceptionWallTime(i).DatePart();
        if (date < FStartTime.DatePart()) continue;
        instance->FRecurrenceID = WithTimeOf(date, FStartTime);
        instance->FSeriesAllDay = FAllDay;
        // A moved occurrence may start in another zone; it still names the
        // occurrence as its series does.
        instance->FSeriesZone = FStartTimeTZ;
        instance->FSeriesZoneKnown = true;
        Out += instance->GetiCal();
    }
}

// --- To-dos ---------------------------------------------------------------------

TCDTask::TCDTask(TCDCalendar* Calendar) : TCDItem(Calendar) {
    SetTemplate(QStringLiteral("VTODO"));
    FStartTimeTZ = Calendar->DefaultTimeZone();
    FEndTimeTZ = Calendar->DefaultTimeZone();
}

void TCDTask::SetiCal(const QString& Value) {
    TCDItem::SetiCal(Value);
    FPriority = 0;
    FCompleted = false;
    FCompletedTime = TDateTime();
    FPercent = -1;
    for (qsizetype i = FItemBegin; i < FLines.size(); ++i) {
        const QString& l = FLines[i];
        const QStringView name = CalDAVPropName(l);
        if (name.isEmpty()) continue;
        if (CalDAVPropIs(name, u"END") && iCal::GetICalValue(l) == QStringLiteral("VTODO")) break;
        if (CalDAVPropIs(name, u"DTSTART")) {
            FStartTime = iCal::ParseICalLineDateTime(l, false);
            FStartTimeTZ = LineZone(l);
        } else if (CalDAVPropIs(name, u"DUE")) {
            FEndTime = iCal::ParseICalLineDateTime(l, false);
            FEndTimeTZ = LineZone(l);
        } else if (CalDAVPropIs(name, u"RELATED-TO")) {
            FParentID = iCal::GetICalText(l);
        } else if (CalDAVPropIs(name, u"PRIORITY")) {
            // Read as sent: callers tell "10 and above" from 0 to 9.
            bool ok = false;
            const int v = iCal::GetICalValue(l).trimmed().toInt(&ok);
            FPriority = ok ? v : 0;
        } else if (CalDAVPropIs(name, u"STATUS")) {
            if (iCal::GetICalValue(l) == QStringLiteral("COMPLETED")) FCompleted = true;
        } else if (CalDAVPropIs(name, u"COMPLETED")) {
            FCompleted = true;
            FCompletedTime = iCal::ParseICalLineDateTime(l, false);
        } else if (CalDAVPropIs(name, u"PERCENT-COMPLETE")) {
            bool ok = false;
            const int v = iCal::GetICalValue(l).trimmed().toInt(&ok);
            if (ok) FPercent = qBound(0, v, 100);
            if (FPercent == 100) FCompleted = true;
        }
    }
}

void TCDTask::SetParentID(const QString& Value) {
    if (Value == FParentID) return;
    FParentID = Value;
    if (Value.isEmpty())
        RemoveProperty(QStringLiteral("RELATED-TO"));
    else
        SetProperty(QStringLiteral("RELATED-TO"), Value);
}

void TCDTask::SetPriority(int Value) {
    if (Value > 8) Value = 9;
    if (Value < 0) Value = 0;
    FPriority = Value;
    SetProperty(QStringLiteral("PRIORITY"), QString::number(Value));
}

void TCDTask::SetCompleted(bool Value, TDateTime Stamp) {
    const bool was = FCompleted && FCompletedTime.Value() != 0;
    FCompleted = Value;
    if (Value) {
        SetProperty(QStringLiteral("STATUS"), QStringLiteral("COMPLETED"));
        SetPercent(100);
        // Done when it was done, not when it was synchronized.
        if (!was || Stamp.Value() != 0) {
            FCompletedTime = Stamp.Value() != 0 ? Stamp : LocalToUTC(TDateTime::Now());
            SetProperty(QStringLiteral("COMPLETED"), FormatCalDAVDateTime(FCompletedTime) + u'Z');
        }
    } else {
        const int status = FindProperty(QStringLiteral("STATUS"));
        if (status < 0 || iCal::GetICalValue(FLines[status]) == QStringLiteral("COMPLETED"))
            SetProperty(QStringLiteral("STATUS"), QStringLiteral("NEEDS-ACTION"));
        RemoveProperty(QStringLiteral("COMPLETED"));
        FCompletedTime = TDateTime();
        SetPercent(-1);
    }
}

void TCDTask::SetPercent(int Value) {
    FPercent = Value < 0 ? -1 : qMin(Value, 100);
    if (FPercent < 0) RemoveProperty(QStringLiteral("PERCENT-COMPLETE"));
    else SetProperty(QStringLiteral("PERCENT-COMPLETE"), QString::number(FPercent));
}

void TCDTask::SetStartTime(TDateTime Value) {
    if (Value == FStartTime) return;
    RemoveProperty(QStringLiteral("DTSTART"));
    if (Value == 0) {
        FStartTimeTZ = {};
        FStartTime = 0;
        return;
    }
    FStartTime = Value;
    if (Value.TimePart() != 0) {
        SetDateTimeProperty(QStringLiteral("DTSTART"), FStartTimeTZ, FStartTime);
    } else {
        FStartTimeTZ = {};
        SetProperty(QStringLiteral("DTSTART"), FormatICalDate(FStartTime),
                    QStringLiteral("DTSTART;VALUE=DATE"));
    }
}

void TCDTask::SetDueTime(TDateTime Value) {
    if (Value == FEndTime) return;
    RemoveProperty(QStringLiteral("DUE"));
    if (Value == 0) {
        FEndTimeTZ = {};
        FEndTime = 0;
        return;
    }
    FEndTime = Value < FStartTime ? FStartTime : Value;
    if (Value.TimePart() != 0) {
        SetDateTimeProperty(QStringLiteral("DUE"), FEndTimeTZ, FEndTime);
    } else {
        FEndTimeTZ = {};
        SetProperty(QStringLiteral("DUE"), FormatICalDate(FEndTime), QStringLiteral("DUE;VALUE=DATE"));
    }
}

void TCDTask::SetStartTimeTZ(const TBundledTimeZone& Zone) {
    if (SameZone(Zone, FStartTimeTZ)) return;
    FStartTimeTZ = Zone;
    SetStartTime(FStartTime);
}

void TCDTask::SetDueTimeTZ(const TBundledTimeZone& Zone) {
    if (SameZone(Zone, FEndTimeTZ)) return;
    FEndTimeTZ = Zone;
    SetDueTime(FEndTime);
}

TDateTime TCDTask::DueTimeInLocalTZ() const {
    if (FEndTimeTZ.IsNull() || FEndTime == 0) return FEndTime;
    return UTCToLocal(FEndTimeTZ.ToUniversalTime(FEndTime));
}

void TCDTask::SetDueTimeInLocalTZ(TDateTime Value) {
    SetDueTime(FEndTimeTZ.IsNull() || Value == 0 ? Value : FEndTimeTZ.ToLocalTime(LocalToUTC(Value)));
}

TDateTime TCDTask::DueTimeInDefaultTZ() const {
    if (FEndTimeTZ.IsNull() || FEndTime == 0) return FEndTime;
    return FCalendar->DefaultTimeZone().ToLocalTime(FEndTimeTZ.ToUniversalTime(FEndTime));
}

void TCDTask::SetDueTimeInDefaultTZ(TDateTime Value) {
    SetDueTime(FEndTimeTZ.IsNull() || Value == 0
                   ? Value
                   : FEndTimeTZ.ToLocalTime(FCalendar->DefaultTimeZone().ToUniversalTime(Value)));
}
