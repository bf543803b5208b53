// Removed and moved occurrences of a series kept in a zone other than this
// machine's, and of a series in UTC starting at midnight: the program keeps
// occurrences in this machine's time, so each exception must name the
// occurrence the user sees on that day here, and what is written must
// expand, for another client's reader, to the occurrences the program shows.
#include "core/utils/DateUtils.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace {

// The series' occurrences, per dateutil and per vobject, and each moved
// occurrence's RECURRENCE-ID and start, all as wall times of the zone given
// as argument (this machine's).
const char* const ZEJudge = R"PY(
import sys, json, datetime
from zoneinfo import ZoneInfo
import vobject
from icalendar import Calendar
from dateutil.rrule import rrulestr
here = ZoneInfo(sys.argv[1])
text = sys.stdin.buffer.read()
def local(v):
    if not hasattr(v, 'hour'):
        return v.isoformat()
    if v.tzinfo is None:
        return v.strftime('%Y-%m-%dT%H:%M') + ' floating'
    return v.astimezone(here).strftime('%Y-%m-%dT%H:%M')
out = {'dateutil': [], 'vobject': [], 'moved': []}
# A moved occurrence stands in for the one its RECURRENCE-ID names.
overridden = set()
for c in Calendar.from_ical(text).walk('VEVENT'):
    if c.get('RECURRENCE-ID') is not None:
        out['moved'].append([local(c.get('RECURRENCE-ID').dt), local(c.get('DTSTART').dt)])
        overridden.add(local(c.get('RECURRENCE-ID').dt))
        continue
    start = c.get('DTSTART').dt
    out['dtstart'] = c.get('DTSTART').to_ical().decode()
    rule = rrulestr(c.get('RRULE').to_ical().decode(), dtstart=start, forceset=True)
    ex = c.get('EXDATE')
    for exl in (ex if isinstance(ex, list) else ([ex] if ex is not None else [])):
        for x in exl.dts:
            rule.exdate(x.dt)
    expanded = list(rule)
out['dateutil'] = [local(o) for o in expanded if local(o) not in overridden]
series = [e for e in vobject.readOne(text.decode('utf-8')).contents['vevent'] if not hasattr(e, 'recurrence_id')][0]
out['vobject'] = [local(o) for o in series.getrruleset(addRDate=True) if local(o) not in overridden]
print(json.dumps(out))
)PY";

QJsonObject ZEJudged(const QString& Text, const char* Here) {
    const vexatest::TJudgeResult r =
        vexatest::RunPythonJudge(QString::fromUtf8(ZEJudge), {QString::fromLatin1(Here)}, Text.toUtf8());
    EXPECT_TRUE(r.Ok()) << r.Describe().toStdString() << "\n" << Text.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
}

std::string ZEStrings(const QJsonValue& v) {
    QStringList l;
    for (const QJsonValue& x : v.toArray())
        l << (x.isArray() ? ZEStrings(x).c_str() : x.toString());
    return l.join(u' ').toStdString();
}

QString ZEMinutes(TDateTime T) {
    int y, m, d, h, n, s, ms;
    T.DecodeDate(y, m, d);
    T.DecodeTime(h, n, s, ms);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d", y, m, d, h, n);
}

// The occurrences the program shows for a daily series: from its start in
// this machine's time, less the days of its exceptions.
std::string ZEShown(const TCDEvent& E, int Count) {
    std::set<double> removed;
    for (int i = 0; i < E.ExceptionsCount(); ++i)
        removed.insert(E.GetExceptionOrigDateTime(i).DatePart());
    const TDateTime start = E.StartTimeInLocalTZ();
    QStringList out;
    for (int i = 0; i < Count; ++i)
        if (!removed.count(start.DatePart() + i)) out << ZEMinutes(TDateTime(start + i));
    return out.join(u' ').toStdString();
}

// A daily series of five at 08:00 of its zone: the third occurrence
// removed, the fourth moved two hours later, named in the series' zone.
QString ZESeriesText(const char* Zone) {
    const auto at = [&](int DayOf, int Hour) {
        return QStringLiteral("TZID=%1:202506%2T%3")
            .arg(QLatin1String(Zone))
            .arg(DayOf, 2, 10, QChar(u'0'))
            .arg(Hour * 10000, 6, 10, QChar(u'0'));
    };
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:zone-1\r\nDTSTAMP:20250101T000000Z\r\n"
                          "DTSTART;%1\r\nDTEND;%2\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;%3\r\nSUMMARY:Call\r\n"
                          "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:zone-1\r\nDTSTAMP:20250101T000000Z\r\n"
                          "RECURRENCE-ID;%4\r\nDTSTART;%5\r\nDTEND;%6\r\nSUMMARY:Later call\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(at(1, 8), at(1, 9), at(3, 8), at(4, 8), at(4, 10), at(4, 11));
}

struct TZECase {
    const char* Here;
    const char* SeriesZone;
    // In this machine's time: the occurrences shown, the day of the moved
    // one and its new start.
    const char* Shown;
    const char* Moved;
};

// 08:00 in Tokyo is 19:00 of the day before in New York; 08:00 in New York
// is 21:00 of the same day in Tokyo.
const TZECase ZECases[] = {
    {"America/New_York", "Asia/Tokyo", "2025-05-31T19:00 2025-06-01T19:00 2025-06-04T19:00",
     "2025-06-03T19:00 2025-06-03T21:00"},
    {"Asia/Tokyo", "America/New_York", "2025-06-01T21:00 2025-06-02T21:00 2025-06-05T21:00",
     "2025-06-04T21:00 2025-06-04T23:00"},
};

struct DAVZoneExceptionTest : ::testing::Test {
    DAVZoneExceptionTest() {
        Cal.SetBaseURL(QStringLiteral("http://127.0.0.1:1/calendars/anna/work/"));
    }
    TCDCalendar Cal;
};

} // namespace

TEST_F(DAVZoneExceptionTest, exceptionsNamedInTheSeriesZoneFallOnTheOccurrencesShownHere) {
    for (const TZECase& c : ZECases) {
        SCOPED_TRACE(c.Here);
        vexatest::TZoneScope zone(c.Here);
        TCDEvent* e = Cal.NewEvent();
        e->SetiCal(ZESeriesText(c.SeriesZone));
        ASSERT_EQ(e->ExceptionsCount(), 2);
        // What the program shows is what another client expands.
        const QJsonObject judged = ZEJudged(e->GetiCal(), c.Here);
        EXPECT_EQ(ZEStrings(judged["dateutil"]), c.Shown);
        EXPECT_EQ(ZEStrings(judged["vobject"]), c.Shown);
        EXPECT_EQ(ZEShown(*e, 5), c.Shown);
        EXPECT_EQ(ZEStrings(judged["moved"]), c.Moved);
        ASSERT_NE(e->GetExceptionInstance(1), nullptr);
        EXPECT_EQ(ZEMinutes(e->GetExceptionOrigDateTime(1)).toStdString() + ' ' +
                      ZEMinutes(e->GetExceptionInstance(1)->StartTimeInLocalTZ()).toStdString(),
                  c.Moved);
    }
}

TEST_F(DAVZoneExceptionTest, exceptionsAddedHereAreWrittenForTheOccurrencesShownHere) {
    for (const TZECase& c : ZECases) {
        SCOPED_TRACE(c.Here);
        vexatest::TZoneScope zone(c.Here);
        Cal.SetDefaultTimeZone(TBundledTimeZone::GetTimeZone(QString::fromLatin1(c.SeriesZone)));
        // As the sync writes a series kept here: start and days in this
        // machine's time.
        TCDEvent* e = Cal.NewEvent();
        const QString shown = QString::fromLatin1(c.Shown);
        const TDateTime first = TDateTime::Encode(shown.mid(0, 4).toInt(), shown.mid(5, 2).toInt(),
                                                  shown.mid(8, 2).toInt(), shown.mid(11, 2).toInt(), 0);
        e->SetStartTimeInLocalTZ(first);
        e->SetEndTimeInLocalTZ(TDateTime(first + 1.0 / 24));
        e->SetRepeatRule(QStringLiteral("FREQ=DAILY;COUNT=5"));
        e->AddRemovalException(TDateTime(first.DatePart() + 2));
        TCDEvent* moved = e->GetExceptionInstance(e->AddChangingException(TDateTime(first.DatePart() + 3)));
        ASSERT_NE(moved, nullptr);
        moved->SetStartTimeInLocalTZ(TDateTime(first + 3 + 2.0 / 24));
        moved->SetEndTimeInLocalTZ(TDateTime(first + 3 + 3.0 / 24));
        const QString text = e->GetiCal();
        SCOPED_TRACE(text.toStdString());
        const QJsonObject judged = ZEJudged(text, c.Here);
        EXPECT_EQ(ZEStrings(judged["dateutil"]), c.Shown);
        EXPECT_EQ(ZEStrings(judged["vobject"]), c.Shown);
        EXPECT_EQ(ZEStrings(judged["moved"]), c.Moved);
        EXPECT_EQ(ZEShown(*e, 5), c.Shown);
    }
}

TEST_F(DAVZoneExceptionTest, aRoundTripKeepsEveryExceptionOnItsOccurrence) {
    for (const TZECase& c : ZECases) {
        SCOPED_TRACE(c.Here);
        vexatest::TZoneScope zone(c.Here);
        TCDEvent* e = Cal.NewEvent();
        e->SetiCal(ZESeriesText(c.SeriesZone));
        // Read as the sync reads it: the days here, and the moved start.
        ASSERT_EQ(e->ExceptionsCount(), 2);
        const TDateTime removedDay = e->GetExceptionOrigDateTime(0).DatePart();
        const TDateTime movedDay = e->GetExceptionOrigDateTime(1).DatePart();
        const TDateTime movedStart = e->GetExceptionInstance(1)->StartTimeInLocalTZ();
        // Edited here (a new title, the series an hour later, as the user
        // sees it), then written as the sync writes: exceptions made anew
        // from those days.
        const TDateTime later(e->StartTimeInLocalTZ() + 1.0 / 24);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            e->SetTitle(QStringLiteral("Call %1").arg(round));
            e->SetStartTimeInLocalTZ(later);
            e->SetEndTimeInLocalTZ(TDateTime(later + 1.0 / 24));
            while (e->ExceptionsCount() > 0) e->DeleteException(0);
            e->AddRemovalException(removedDay);
            TCDEvent* m = e->GetExceptionInstance(e->AddChangingException(movedDay));
            m->SetStartTimeInLocalTZ(movedStart);
            m->SetEndTimeInLocalTZ(TDateTime(movedStart + 1.0 / 24));
            const QString text = e->GetiCal();
            SCOPED_TRACE(text.toStdString());
            TCDEvent* again = Cal.NewEvent();
            again->SetiCal(text);
            ASSERT_EQ(again->ExceptionsCount(), 2);
            EXPECT_DOUBLE_EQ(again->GetExceptionOrigDateTime(0).DatePart(), removedDay.DatePart());
            EXPECT_DOUBLE_EQ(again->GetExceptionOrigDateTime(1).DatePart(), movedDay.DatePart());
            ASSERT_NE(again->GetExceptionInstance(1), nullptr);
            EXPECT_EQ(ZEMinutes(again->GetExceptionInstance(1)->StartTimeInLocalTZ()), ZEMinutes(movedStart));
            const QJsonObject judged = ZEJudged(text, c.Here);
            EXPECT_EQ(ZEStrings(judged["dateutil"]), ZEShown(*again, 5));
            EXPECT_EQ(ZEStrings(judged["vobject"]), ZEShown(*again, 5));
            e = again;
        }
    }
}

TEST_F(DAVZoneExceptionTest, aSeriesInUTCStartingAtMidnightMatchesItsExceptions) {
    vexatest::TZoneScope zone("America/New_York");
    Cal.SetDefaultTimeZone(TBundledTimeZone::UTC());
    TCDEvent* e = Cal.NewEvent();
    e->SetStartTimeTZ(TBundledTimeZone::UTC());
    e->SetEndTimeTZ(TBundledTimeZone::UTC());
    e->SetStartTime(TDateTime::Encode(2025, 6, 1));
    e->SetEndTime(TDateTime::Encode(2025, 6, 1, 1, 0));
    e->SetRepeatRule(QStringLiteral("FREQ=DAILY;COUNT=4"));
    // Midnight UTC is 20:00 of the day before here.
    e->AddRemovalException(TDateTime::Encode(2025, 6, 1));
    const QString text = e->GetiCal();
    SCOPED_TRACE(text.toStdString());
    const QJsonObject judged = ZEJudged(text, "America/New_York");
    EXPECT_EQ(judged["dtstart"].toString().toStdString(), "20250601T000000Z");
    EXPECT_EQ(ZEStrings(judged["dateutil"]), "2025-05-31T20:00 2025-06-02T20:00 2025-06-03T20:00");
    EXPECT_EQ(ZEStrings(judged["vobject"]), ZEStrings(judged["dateutil"]));
    TCDEvent* again = Cal.NewEvent();
    again->SetiCal(text);
    EXPECT_TRUE(again->StartTimeTZ().IsUTC());
    EXPECT_EQ(ZEShown(*again, 4), ZEStrings(judged["dateutil"]));
}

namespace {

// A daily Tokyo series of five at 08:00, its third occurrence removed and
// its fourth moved to 10:00 Tokyo time, as clients write them: the
// exceptions named in another zone than the series' start, or the moved
// occurrence's new start kept in another zone.
struct TZEOtherZoneCase {
    const char* What;
    const char* ExDate;
    const char* RecurrenceID;
    const char* MovedStart;
    const char* MovedEnd;
};

const TZEOtherZoneCase ZEOtherZoneCases[] = {
    {"exceptions named in New York time", "TZID=America/New_York:20250602T190000",
     "TZID=America/New_York:20250603T190000", "TZID=Asia/Tokyo:20250604T100000", "TZID=Asia/Tokyo:20250604T110000"},
    {"exceptions named in Berlin time", "TZID=Europe/Berlin:20250603T010000", "TZID=Europe/Berlin:20250604T010000",
     "TZID=Asia/Tokyo:20250604T100000", "TZID=Asia/Tokyo:20250604T110000"},
    {"the moved start kept in New York time", "TZID=Asia/Tokyo:20250603T080000", "TZID=Asia/Tokyo:20250604T080000",
     "TZID=America/New_York:20250603T210000", "TZID=America/New_York:20250603T220000"},
};

QString ZEOtherZoneText(const TZEOtherZoneCase& C) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:zone-2\r\nDTSTAMP:20250101T000000Z\r\n"
                          "DTSTART;TZID=Asia/Tokyo:20250601T080000\r\nDTEND;TZID=Asia/Tokyo:20250601T090000\r\n"
                          "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;%1\r\nSUMMARY:Call\r\n"
                          "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:zone-2\r\nDTSTAMP:20250101T000000Z\r\n"
                          "RECURRENCE-ID;%2\r\nDTSTART;%3\r\nDTEND;%4\r\nSUMMARY:Later call\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(QLatin1String(C.ExDate), QLatin1String(C.RecurrenceID), QLatin1String(C.MovedStart),
             QLatin1String(C.MovedEnd));
}

} // namespace

TEST_F(DAVZoneExceptionTest, exceptionsNamedInAnotherZoneStayOnTheOccurrencesTheyName) {
    for (const char* here : {"America/New_York", "Asia/Tokyo"}) {
        vexatest::TZoneScope zone(here);
        for (const TZEOtherZoneCase& c : ZEOtherZoneCases) {
            SCOPED_TRACE(std::string(here) + ": " + c.What);
            const QString original = ZEOtherZoneText(c);
            // What the server's text means, as another client reads it.
            const QJsonObject meant = ZEJudged(original, here);
            // The fixture means the series of the first zone case.
            if (QLatin1String(here) == QLatin1String("America/New_York")) {
                EXPECT_EQ(ZEStrings(meant["dateutil"]), ZECases[0].Shown);
                EXPECT_EQ(ZEStrings(meant["moved"]), ZECases[0].Moved);
            }
            TCDEvent* e = Cal.NewEvent();
            e->SetiCal(original);
            ASSERT_EQ(e->ExceptionsCount(), 2);
            EXPECT_EQ(ZEShown(*e, 5), ZEStrings(meant["dateutil"]));
            ASSERT_NE(e->GetExceptionInstance(1), nullptr);
            EXPECT_EQ(ZEMinutes(e->GetExceptionOrigDateTime(1)).toStdString() + ' ' +
                          ZEMinutes(e->GetExceptionInstance(1)->StartTimeInLocalTZ()).toStdString(),
                      ZEStrings(meant["moved"]));
            // Written back, the text still means the same.
            const QString written = e->GetiCal();
            SCOPED_TRACE(written.toStdString());
            const QJsonObject judged = ZEJudged(written, here);
            EXPECT_EQ(ZEStrings(judged["dateutil"]), ZEStrings(meant["dateutil"]));
            EXPECT_EQ(ZEStrings(judged["vobject"]), ZEStrings(meant["dateutil"]));
            EXPECT_EQ(ZEStrings(judged["moved"]), ZEStrings(meant["moved"]));
        }
    }
}
