// What the CalDAV items send to a server, read by Debian's python3-icalendar
// and python3-dateutil: the fields a user typed, the series' occurrences
// with their removed and moved ones, across a daylight-saving change, and
// the reminders. A text our own reader accepts but another client reads
// differently would change the user's calendar on every other device.
#include "core/formats/VCardContact.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Prints, per VEVENT/VTODO, the values another client shows, and the series'
// occurrences (local wall time of the start's zone) with EXDATEs removed.
const char* const DJICalJudge = R"PY(
import sys, json, datetime
from icalendar import Calendar
from dateutil.rrule import rrulestr
from zoneinfo import ZoneInfo
text = sys.stdin.buffer.read()
cal = Calendar.from_ical(text)
out = []
for c in cal.walk():
    if c.name not in ('VEVENT', 'VTODO'):
        continue
    d = {'kind': c.name, 'uid': str(c.get('UID')),
         'summary': str(c.get('SUMMARY', '')), 'description': str(c.get('DESCRIPTION', '')),
         'location': str(c.get('LOCATION', '')), 'categories': []}
    cats = c.get('CATEGORIES')
    if cats is not None:
        for cl in (cats if isinstance(cats, list) else [cats]):
            d['categories'] += [str(x) for x in cl.cats]
    start = c.get('DTSTART')
    if start is not None:
        s = start.dt
        d['start'] = s.strftime('%Y-%m-%dT%H:%M') if hasattr(s, 'hour') else s.isoformat()
    end = c.get('DTEND')
    if end is not None:
        e = end.dt
        d['end'] = e.strftime('%Y-%m-%dT%H:%M') if hasattr(e, 'hour') else e.isoformat()
    # Series are expanded in the wall time of the start's zone, as RFC 5545
    # says; instants are brought into that zone first.
    zone = None
    if start is not None and 'TZID' in start.params:
        zone = ZoneInfo(str(start.params['TZID']))
    def wall(v):
        if hasattr(v, 'tzinfo') and v.tzinfo is not None:
            v = v.astimezone(zone) if zone is not None else v
            v = v.replace(tzinfo=None)
        return v
    rid = c.get('RECURRENCE-ID')
    if rid is not None:
        r = wall(rid.dt)
        d['recurrenceId'] = r.strftime('%Y-%m-%dT%H:%M') if hasattr(r, 'hour') else r.isoformat()
    if c.get('RRULE') is not None:
        s0 = wall(start.dt)
        if not hasattr(s0, 'hour'):
            s0 = datetime.datetime(s0.year, s0.month, s0.day)
        rule = rrulestr(c.get('RRULE').to_ical().decode(), dtstart=s0)
        removed = set()
        kinds = set()
        ex = c.get('EXDATE')
        for exl in (ex if isinstance(ex, list) else ([ex] if ex is not None else [])):
            for x in exl.dts:
                v = wall(x.dt)
                kinds.add('date-time' if hasattr(v, 'hour') else 'date')
                # A day of an all-day series is removed by that day alone.
                removed.add(v if hasattr(v, 'hour') else datetime.datetime(v.year, v.month, v.day))
        d['exdateKinds'] = ','.join(sorted(kinds))
        d['occurrences'] = [o.strftime('%Y-%m-%dT%H:%M') for o in rule if o not in removed]
    d['alarms'] = [str(a.get('TRIGGER').to_ical().decode()) for a in c.walk('VALARM')]
    out.append(d)
# The same series expanded by vobject, the library CalDAV servers such as
# Radicale answer time-range queries with.
import vobject
series = [e for e in vobject.readOne(text.decode('utf-8')).contents.get('vevent', []) if not hasattr(e, 'recurrence_id')]
for d in out:
    if 'occurrences' not in d:
        continue
    e = [s for s in series if s.uid.value == d['uid']][0]
    z = ZoneInfo(e.dtstart.params['TZID'][0]) if 'TZID' in e.dtstart.params else None
    def wall2(v):
        if getattr(v, 'tzinfo', None) is not None:
            v = (v.astimezone(z) if z is not None else v).replace(tzinfo=None)
        return v.strftime('%Y-%m-%dT%H:%M')
    d['vobjectOccurrences'] = [wall2(o) for o in e.getrruleset(addRDate=True)]
print(json.dumps(out))
)PY";

// Runs the calendar script with Text on its standard input and returns its list, one object per
// VEVENT or VTODO in the order they stand in the text. Callers rely on that order: index 0 is the
// series and index 1 the moved occurrence.
QJsonArray DJJudged(const QString& Text) {
    const vexatest::TJudgeResult r =
        vexatest::RunPythonJudge(QString::fromUtf8(DJICalJudge), {}, Text.toUtf8());
    // EXPECT, not ASSERT, because gtest's ASSERT macros return void and cannot stand in a function
    // with a result. The script prints only at its very end, so one that fails leaves no JSON, the
    // array comes back empty, and the size check in the caller ends the test before anything is
    // indexed.
    EXPECT_TRUE(r.Ok()) << r.Describe().toStdString() << "\n" << Text.toStdString();
    return QJsonDocument::fromJson(r.Out).array();
}

// The array's texts joined by blanks, readable in a failure message.
std::string DJStrings(const QJsonValue& v) {
    // A value that is missing or no array gives no texts and so an empty string, and an item that
    // is not a string counts as an empty text. Empty items keep their place: "a", "" and "b" join
    // to "a  b" with two blanks.
    QStringList l;
    for (const QJsonValue& x : v.toArray())
        l << x.toString();
    return l.join(u' ').toStdString();
}

// Comparisons are made on std::string because gtest prints that as text when they fail.
std::string DJStr(const QString& s) {
    return s.toStdString();
}

// A fresh calendar for each test, with three zones that can be told apart: the machine in New
// York, the calendar's default in Berlin, and whatever zone an event read from text brings along.
struct DAVJudgeTest : ::testing::Test {
    DAVJudgeTest() : Zone("America/New_York") {
        Cal.SetBaseURL(QStringLiteral("http://127.0.0.1:1/calendars/anna/work/"));
        Cal.SetDefaultTimeZone(TBundledTimeZone::GetTimeZone(QStringLiteral("Europe/Berlin")));
    }
    // The machine's own zone differs from the event's, so a wall time taken
    // from the wrong one shows.
    vexatest::TZoneScope Zone;
    // Declared after Zone, so the calendar is built once the zone is in force and destroyed before
    // the zone is given back. Swapping the two members would let it live outside that zone.
    TCDCalendar Cal;
};

} // namespace

// Both cases give the event the same title, description and place, so a difference between them
// can only come from the dates.
TEST_F(DAVJudgeTest, aTypedEventReadsTheSameInAnotherClient) {
    // Holds the characters iCalendar escapes in a text (comma, semicolon, backslash) and is longer
    // than the 75 octets after which a line is folded. The umlauts take two octets each in UTF-8,
    // so counting characters and counting octets give different folds.
    const QString title =
        QStringLiteral("Planung, Büro; Teil 1 \\ mit einem sehr langen Titel, der über fünfundsiebzig "
                       "Zeichen hinausgeht und gefaltet wird");
    // Has a line break, an empty line, and characters of two and three UTF-8 octets, so escaping,
    // folding and encoding meet in one property.
    const QString description =
        QStringLiteral("Erste Zeile\r\nZweite, mit Komma; Semikolon\r\n\r\nÆøå 日本語 ✓");
    // Start and End are written as the judge prints them: to the minute for a date-time, as a bare
    // day for a date. The end is exclusive, so 27 to 29 March covers the 27th and 28th.
    struct TCase {
        const char* What;
        bool AllDay;
        const char* Start;
        const char* End;
    } cases[] = {
        {"timed in the calendar's zone", false, "2025-03-27T09:30", "2025-03-27T10:45"},
        {"all day over two days", true, "2025-03-27", "2025-03-29"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCDEvent* e = Cal.NewEvent();
        e->SetTitle(title);
        e->SetDescription(description);
        e->SetLocation(QStringLiteral("Raum 3, Haus \"B\""));
        e->SetStartTime(TDateTime::Encode(2025, 3, 27, 9, 30));
        e->SetEndTime(TDateTime::Encode(2025, 3, 27, 10, 45));
        // The event is timed first and turned into an all-day one afterwards, so the 09:30 already
        // in its start must not reach the text: the expected start is the bare day.
        if (c.AllDay) {
            e->SetAllDay(true);
            e->SetEndTime(TDateTime::Encode(2025, 3, 29));
        }
        const QJsonArray judged = DJJudged(e->GetiCal());
        // Both events belong to the same calendar, so a count of one also shows that an event
        // writes only itself. It has to be an ASSERT, as the next line indexes the array.
        ASSERT_EQ(judged.size(), 1);
        const QJsonObject o = judged[0].toObject();
        EXPECT_EQ(DJStr(o["uid"].toString()), DJStr(e->UID()));
        EXPECT_EQ(DJStr(o["summary"].toString()), DJStr(title));
        // iCalendar has one escape for a line break and the Python library reads it as a bare line
        // feed, so the typed CR LF is expected as LF. The replacement works on a copy because
        // replace changes its string in place.
        EXPECT_EQ(DJStr(o["description"].toString()),
                  DJStr(QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        EXPECT_EQ(DJStr(o["location"].toString()), "Raum 3, Haus \"B\"");
        // The judge prints the start as written, without converting it. 09:30 in Berlin on 27
        // March is 08:30 UTC and 04:30 in New York, so a time written in another zone gives a
        // different text here.
        EXPECT_EQ(DJStr(o["start"].toString()), c.Start);
        EXPECT_EQ(DJStr(o["end"].toString()), c.End);
    }
}

// The rule gives five Thursdays: 20 and 27 March, 3, 10 and 17 April. 3 April is removed and 10
// April is moved to the next day.
TEST_F(DAVJudgeTest, aSeriesWithRemovedAndMovedOccurrencesAcrossDaylightSaving) {
    TCDEvent* e = Cal.NewEvent();
    e->SetTitle(QStringLiteral("Weekly"));
    // Berlin leaves winter time on 30 March: the wall time stays 09:30.
    e->SetStartTime(TDateTime::Encode(2025, 3, 20, 9, 30));
    e->SetEndTime(TDateTime::Encode(2025, 3, 20, 10, 0));
    e->SetRepeatRule(QStringLiteral("FREQ=WEEKLY;COUNT=5"));
    // Only the day is passed, yet the judge removes an occurrence only on an exact match of day
    // and time. The exception must therefore be written with the series' own 09:30; midnight would
    // match nothing and 3 April would stay.
    e->AddRemovalException(TDateTime::Encode(2025, 4, 3));
    // The result is the index of the new exception, which GetExceptionInstance turns into the
    // event that stands in for that occurrence.
    const int moved = e->AddChangingException(TDateTime::Encode(2025, 4, 10));
    TCDEvent* instance = e->GetExceptionInstance(moved);
    ASSERT_NE(instance, nullptr);
    instance->SetTitle(QStringLiteral("Moved"));
    // Changes when the occurrence takes place, not which one it replaces: that remains 10 April at
    // 09:30 and is checked below as the recurrence id.
    instance->SetStartTime(TDateTime::Encode(2025, 4, 11, 14, 0));
    instance->SetEndTime(TDateTime::Encode(2025, 4, 11, 15, 0));
    // The reminder is filled in before it is handed over, because r is empty after the move. A
    // negative count lies before the start: -15 minutes is expected as the trigger -PT15M.
    auto r = std::make_unique<TCDReminder>(&Cal);
    r->Period = rpMinutes;
    r->PeriodsCount = -15;
    e->AddReminder(std::move(r));

    const QString text = e->GetiCal();
    SCOPED_TRACE(text.toStdString());
    const QJsonArray judged = DJJudged(text);
    // Two components: the series itself and the moved copy.
    ASSERT_EQ(judged.size(), 2);
    const QJsonObject series = judged[0].toObject();
    const QJsonObject occurrence = judged[1].toObject();
    EXPECT_EQ(DJStr(series["start"].toString()), "2025-03-20T09:30");
    // COUNT=5 counts the removed day as well, so four are left. 10 April is among them because the
    // judge takes away only the EXDATEs and does not apply the moved copy. In UTC the series goes
    // from 08:30 to 07:30 on 30 March; expanded in UTC, the April times would be an hour off.
    EXPECT_EQ(DJStrings(series["occurrences"]),
              "2025-03-20T09:30 2025-03-27T09:30 2025-04-10T09:30 2025-04-17T09:30")
        << "the removed occurrence of 3 April is gone, the others keep their wall time";
    // Two independent libraries must agree on the expansion. Two missing lists would compare equal
    // as well, so this check leans on the one above, which pins the list to real dates.
    EXPECT_EQ(DJStrings(series["vobjectOccurrences"]), DJStrings(series["occurrences"]));
    EXPECT_EQ(DJStrings(series["alarms"]), "-PT15M");
    EXPECT_EQ(DJStr(occurrence["uid"].toString()), DJStr(e->UID()));
    EXPECT_EQ(DJStr(occurrence["summary"].toString()), "Moved");
    // The moved copy names an occurrence the series really has, or another
    // client shows both.
    EXPECT_EQ(DJStr(occurrence["recurrenceId"].toString()), "2025-04-10T09:30");
    EXPECT_EQ(DJStr(occurrence["start"].toString()), "2025-04-11T14:00");
    // The judge adds this key only where it finds an RRULE. A moved copy that carried the rule
    // would repeat as a series of its own.
    EXPECT_FALSE(occurrence.contains(QStringLiteral("occurrences")));
}

// A to-do passes through the vobject half of the script untouched, since that half skips entries
// without occurrences.
TEST_F(DAVJudgeTest, aToDoReadsTheSameInAnotherClient) {
    TCDTask* t = Cal.NewTask();
    t->SetTitle(QStringLiteral("Steuer, Erklärung; abgeben"));
    t->SetDescription(QStringLiteral("Belege\r\nsammeln"));
    t->SetCategories(QStringLiteral("Büro"));
    // Berlin is still on summer time that day, so 08:00 is 06:00 UTC; the expected start is the
    // Berlin wall time.
    t->SetStartTime(TDateTime::Encode(2025, 10, 24, 8, 0));
    t->SetDueTime(TDateTime::Encode(2025, 10, 27, 12, 0));
    const QJsonArray judged = DJJudged(t->GetiCal());
    ASSERT_EQ(judged.size(), 1);
    const QJsonObject o = judged[0].toObject();
    EXPECT_EQ(DJStr(o["kind"].toString()), "VTODO");
    EXPECT_EQ(DJStr(o["summary"].toString()), "Steuer, Erklärung; abgeben");
    EXPECT_EQ(DJStr(o["description"].toString()), "Belege\nsammeln");
    // The judge gathers the names of all CATEGORIES properties into one list, so one name here
    // also means that the umlaut did not split or double it.
    EXPECT_EQ(DJStrings(o["categories"]), "Büro");
    EXPECT_EQ(DJStr(o["start"].toString()), "2025-10-24T08:00");
}

namespace {

// Prints the values of the one card on standard input as vobject reads them.
const char* const DJVCardJudge = R"PY(
import sys, json, vobject
cards = list(vobject.readComponents(sys.stdin.buffer.read().decode('utf-8')))
assert len(cards) == 1, len(cards)
c = cards[0]
n = c.n.value
d = {'version': c.version.value, 'uid': c.uid.value, 'fn': c.fn.value,
     'n': [n.family, n.given, n.additional, n.prefix, n.suffix],
     'note': c.note.value if hasattr(c, 'note') else '',
     'org': c.org.value if hasattr(c, 'org') else [],
     'title': c.title.value if hasattr(c, 'title') else '',
     'bday': c.bday.value if hasattr(c, 'bday') else '',
     'emails': [[e.value, ','.join(sorted(t.lower() for t in e.params.get('TYPE', [])))] for e in c.contents.get('email', [])],
     'tels': [[t.value, ','.join(sorted(x.lower() for x in t.params.get('TYPE', [])))] for t in c.contents.get('tel', [])],
     'adrs': [[a.value.street, a.value.city, a.value.code, a.value.country] for a in c.contents.get('adr', [])],
     'photo': c.photo.value.hex() if hasattr(c, 'photo') else ''}
print(json.dumps(d))
)PY";

} // namespace

// Needs neither the calendar nor the zone, hence a plain TEST without the fixture.
TEST(DAVJudgeCardTest, aTypedContactReadsTheSameInAnotherClient) {
    TCDContactList book;
    TCDContact* c = book.NewContact();
    // The small card fixes the UID so that it can be compared. Its FN is replaced below, and it
    // has no N: the script fails without one, so N must be written from the name fields.
    c->SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:judge-1\r\nFN:x\r\nEND:VCARD\r\n"));
    c->FormattedName = QStringLiteral("Dr. Zoë Müller-Łukasz, jr.");
    c->LastName = QStringLiteral("Müller-Łukasz");
    c->FirstName = QStringLiteral("Zoë");
    c->Prefix = QStringLiteral("Dr.");
    c->Suffix = QStringLiteral("jr.");
    c->Notes = QStringLiteral(
        "Erste Zeile; mit Semikolon\r\nzweite, mit Komma \\ und Rückstrich und einer Länge, die "
        "über fünfundsiebzig Zeichen geht 日本語");
    // In ORG a semicolon separates the name from its departments, so this one must be escaped to
    // stay within the name.
    c->Organization = QStringLiteral("Acme; Söhne");
    c->Title = QStringLiteral("Chefin, Einkauf");
    c->BirthDay = TDateTime::Encode(1980, 5, 17);
    TVCardEMailAddress* mail = c->NewEMailAddress();
    mail->Address = QStringLiteral("zoe@example.org");
    mail->Preferred = true;
    TVCardPhoneNumber* tel = c->NewPhoneNumber();
    tel->Number = QStringLiteral("+49 30 1234567");
    // The attributes are a set of bits, and VCardBit turns one enumerator into its bit.
    tel->PhoneAttributes = VCardBit(tpaCellular);
    TVCardAddress* adr = c->NewAddress();
    adr->AddressAttributes = VCardBit(tatWork);
    adr->StreetAddress = QStringLiteral("Hauptstraße 5, Hinterhaus");
    adr->City = QStringLiteral("Köln");
    adr->PostalCode = QStringLiteral("50667");
    adr->Country = QStringLiteral("Deutschland");
    // The object is given its type and data before SetPhoto takes it over; photo is empty after
    // that move.
    auto photo = std::make_unique<TVCardEmbeddedObject>(c);
    photo->ObjectType = QStringLiteral("PNG");
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // Only the low eight bits are kept, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
    // steps reach every byte value, zero included. With the eight bytes before them that makes
    // 308, or 412 characters in base64, which takes many folded lines.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    photo->SetData(bytes);
    c->SetPhoto(std::move(photo));

    const QString card = c->GetvCard();
    SCOPED_TRACE(card.toStdString());
    const vexatest::TJudgeResult r =
        vexatest::RunPythonJudge(QString::fromUtf8(DJVCardJudge), {}, card.toUtf8());
    // ASSERT works here, unlike in DJJudged, because a test body returns nothing. This script
    // prints a single object, not a list.
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
    EXPECT_EQ(DJStr(o["uid"].toString()), "judge-1");
    EXPECT_EQ(DJStr(o["fn"].toString()), "Dr. Zoë Müller-Łukasz, jr.");
    // The order is family, given, additional, prefix, suffix. The additional name is empty, which
    // leaves the two blanks after Zoë.
    EXPECT_EQ(DJStrings(o["n"]), "Müller-Łukasz Zoë  Dr. jr.");
    EXPECT_EQ(DJStr(o["note"].toString()),
              DJStr(QString(c->Notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    // Unescaped, the semicolon would split the value into "Acme" and " Söhne", and the joined text
    // would have no semicolon.
    EXPECT_EQ(DJStrings(o["org"]), "Acme; Söhne");
    EXPECT_EQ(DJStr(o["title"].toString()), "Chefin, Einkauf");
    EXPECT_EQ(DJStr(o["bday"].toString()), "1980-05-17");
    ASSERT_EQ(o["emails"].toArray().size(), 1);
    // Each entry is a pair of the address and its types. The script puts the types in lower case
    // and sorts them, so their order and case in the card do not matter. Preferred shows up as
    // pref.
    EXPECT_EQ(DJStrings(o["emails"].toArray()[0]), "zoe@example.org internet,pref");
    ASSERT_EQ(o["tels"].toArray().size(), 1);
    EXPECT_EQ(DJStr(o["tels"].toArray()[0].toArray()[0].toString()), "+49 30 1234567");
    // Only the cell type is required; other types beside it are accepted.
    EXPECT_TRUE(o["tels"].toArray()[0].toArray()[1].toString().contains(QStringLiteral("cell")));
    ASSERT_EQ(o["adrs"].toArray().size(), 1);
    EXPECT_EQ(DJStrings(o["adrs"].toArray()[0]), "Hauptstraße 5, Hinterhaus Köln 50667 Deutschland");
    // JSON cannot carry raw bytes, so both sides are compared as lower-case hexadecimal.
    EXPECT_EQ(DJStr(o["photo"].toString()), bytes.toHex().toStdString());
}

// The rule gives 1, 8, 15 and 22 June; the 8th is removed and the 15th moved to the 16th. Midnight
// UTC on 8 June is 20:00 on 7 June in New York, so a day that passes through local time slips back
// by one.
TEST_F(DAVJudgeTest, anAllDaySeriesKeepsItsRemovedAndMovedDaysWestOfUTC) {
    // As a server holds it, and as the program makes it; both written back
    // after a change of title, on a machine west of UTC.
    struct TCase {
        const char* What;
        bool FromServer;
        // Whole property lines, put into the server's text as they stand. They are empty for the
        // last case, which builds its exceptions through calls.
        const char* ExDate;
        const char* RecurrenceID;
    } cases[] = {
        {"read from the server", true, "EXDATE;VALUE=DATE:20250608", "RECURRENCE-ID;VALUE=DATE:20250615"},
        {"as earlier versions wrote it, at midnight UTC", true, "EXDATE:20250608T000000Z",
         "RECURRENCE-ID:20250615T000000Z"},
        {"made here", false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCDEvent* e = Cal.NewEvent();
        if (c.FromServer) {
            e->SetiCal(QStringLiteral(
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\n"
                           "BEGIN:VEVENT\r\nUID:allday-1\r\nDTSTAMP:20250101T000000Z\r\n"
                           "DTSTART;VALUE=DATE:20250601\r\nDTEND;VALUE=DATE:20250602\r\n"
                           "RRULE:FREQ=WEEKLY;COUNT=4\r\n%1\r\nSUMMARY:Day\r\n"
                           "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:allday-1\r\nDTSTAMP:20250101T000000Z\r\n"
                           "%2\r\nDTSTART;VALUE=DATE:20250616\r\n"
                           "DTEND;VALUE=DATE:20250617\r\nSUMMARY:Moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(QLatin1String(c.ExDate), QLatin1String(c.RecurrenceID)));
            // The program's own reading: the removed and the moved day, in local time.
            ASSERT_EQ(e->ExceptionsCount(), 2);
            // Exceptions are numbered with the removed day first and the moved one second. Only
            // the day is compared, so a time of day beside it makes no difference.
            EXPECT_DOUBLE_EQ(e->GetExceptionOrigDateTime(0).DatePart(), TDateTime::Encode(2025, 6, 8));
            EXPECT_DOUBLE_EQ(e->GetExceptionOrigDateTime(1).DatePart(), TDateTime::Encode(2025, 6, 15));
        } else {
            // The same series as in the text above, made by calls. The end is exclusive, so 1 to 2
            // June is a single day.
            e->SetStartTime(TDateTime::Encode(2025, 6, 1));
            e->SetAllDay(true);
            e->SetEndTime(TDateTime::Encode(2025, 6, 2));
            e->SetRepeatRule(QStringLiteral("FREQ=WEEKLY;COUNT=4"));
            e->AddRemovalException(TDateTime::Encode(2025, 6, 8));
            TCDEvent* moved =
                e->GetExceptionInstance(e->AddChangingException(TDateTime::Encode(2025, 6, 15)));
            ASSERT_NE(moved, nullptr);
            moved->SetTitle(QStringLiteral("Moved"));
            // The copy is not told that it lasts all day. Its start is expected below as a bare
            // day, so it must have that from the series.
            moved->SetStartTime(TDateTime::Encode(2025, 6, 16));
            moved->SetEndTime(TDateTime::Encode(2025, 6, 17));
        }
        e->SetTitle(QStringLiteral("Day off"));
        const QString text = e->GetiCal();
        SCOPED_TRACE(text.toStdString());
        const QJsonArray judged = DJJudged(text);
        ASSERT_EQ(judged.size(), 2);
        const QJsonObject series = judged[0].toObject();
        const QJsonObject occurrence = judged[1].toObject();
        // The midnights come from the judge, which turns an all-day start into a date-time because
        // the rule is expanded in date-times.
        EXPECT_EQ(DJStrings(series["occurrences"]), "2025-06-01T00:00 2025-06-15T00:00 2025-06-22T00:00");
        EXPECT_EQ(DJStrings(series["vobjectOccurrences"]), DJStrings(series["occurrences"]));
        // The occurrences alone would not show this. With no zone on the start, the judge simply
        // drops the UTC mark, so an EXDATE of 20250608T000000Z would still remove 8 June there.
        // The kind shows that the exception is written as a day like the start, even when it was
        // read as midnight UTC.
        EXPECT_EQ(DJStr(series["exdateKinds"].toString()), "date");
        EXPECT_EQ(DJStr(occurrence["summary"].toString()), "Moved");
        // A bare day again: a date-time would be printed with T00:00 behind it.
        EXPECT_EQ(DJStr(occurrence["recurrenceId"].toString()), "2025-06-15");
        EXPECT_EQ(DJStr(occurrence["start"].toString()), "2025-06-16");
    }
}

// These times have neither a zone nor a UTC mark, so they mean 10:00 wherever they are read. 10:00
// on this machine is 16:00 in Berlin, so a conversion between the two would show in the results.
TEST_F(DAVJudgeTest, aFloatingSeriesKeepsItsRemovedAndMovedOccurrences) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\n"
                              "BEGIN:VEVENT\r\nUID:floating-1\r\nDTSTAMP:20250101T000000Z\r\n"
                              "DTSTART:20250601T100000\r\nDTEND:20250601T110000\r\n"
                              "RRULE:FREQ=DAILY;COUNT=4\r\nEXDATE:20250602T100000\r\nSUMMARY:Stretch\r\n"
                              "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:floating-1\r\nDTSTAMP:20250101T000000Z\r\n"
                              "RECURRENCE-ID:20250603T100000\r\nDTSTART:20250603T180000\r\n"
                              "DTEND:20250603T190000\r\nSUMMARY:Later\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    // A second removal, by call this time, beside the one read from the text. It names only the
    // day and must be written at the series' 10:00 to take 4 June away.
    e->AddRemovalException(TDateTime::Encode(2025, 6, 4));
    e->SetTitle(QStringLiteral("Stretching"));
    const QString text = e->GetiCal();
    SCOPED_TRACE(text.toStdString());
    const QJsonArray judged = DJJudged(text);
    ASSERT_EQ(judged.size(), 2);
    const QJsonObject series = judged[0].toObject();
    // Of the four days the 2nd is gone by the text and the 4th by the call. The 3rd stays, since
    // the moved copy is a component of its own.
    EXPECT_EQ(DJStrings(series["occurrences"]), "2025-06-01T10:00 2025-06-03T10:00");
    EXPECT_EQ(DJStrings(series["vobjectOccurrences"]), DJStrings(series["occurrences"]));
    EXPECT_EQ(DJStr(judged[1].toObject()["recurrenceId"].toString()), "2025-06-03T10:00");
    EXPECT_EQ(DJStr(judged[1].toObject()["start"].toString()), "2025-06-03T18:00");
}

TEST_F(DAVJudgeTest, aMovedOccurrenceNamedInUTCKeepsItsDayInTheSeriesZone) {
    // 08:00 in Tokyo is 23:00 UTC the day before, and 19:00 of that day on
    // this machine: the day is the series', not the machine's.
    TCDEvent* e = Cal.NewEvent();
    // The series starts at 08:00 in Tokyo on 1 to 5 June. The EXDATE, 23:00 UTC on the 2nd, is
    // therefore the occurrence of the 3rd, and the RECURRENCE-ID, 23:00 UTC on the 4th, is that of
    // the 5th, moved to 10:00.
    e->SetiCal(
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\n"
                       "BEGIN:VEVENT\r\nUID:tokyo-1\r\nDTSTAMP:20250101T000000Z\r\n"
                       "DTSTART;TZID=Asia/Tokyo:20250601T080000\r\nDTEND;TZID=Asia/Tokyo:20250601T090000\r\n"
                       "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE:20250602T230000Z\r\nSUMMARY:Standup\r\n"
                       "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:tokyo-1\r\nDTSTAMP:20250101T000000Z\r\n"
                       "RECURRENCE-ID:20250604T230000Z\r\nDTSTART;TZID=Asia/Tokyo:20250605T100000\r\n"
                       "DTEND;TZID=Asia/Tokyo:20250605T110000\r\nSUMMARY:Late standup\r\nEND:VEVENT\r\n"
                       "END:VCALENDAR\r\n"));
    e->SetTitle(QStringLiteral("Daily standup"));
    const QString text = e->GetiCal();
    SCOPED_TRACE(text.toStdString());
    const QJsonArray judged = DJJudged(text);
    ASSERT_EQ(judged.size(), 2);
    const QJsonObject series = judged[0].toObject();
    // 3 June is missing. Had the UTC day been taken for the series' day, 2 June would be missing
    // instead.
    EXPECT_EQ(DJStrings(series["occurrences"]),
              "2025-06-01T08:00 2025-06-02T08:00 2025-06-04T08:00 2025-06-05T08:00");
    EXPECT_EQ(DJStrings(series["vobjectOccurrences"]), DJStrings(series["occurrences"]));
    // The judge brings this instant into the zone of the copy's own start, so it passes whether
    // the id is written in UTC or in Tokyo time.
    EXPECT_EQ(DJStr(judged[1].toObject()["recurrenceId"].toString()), "2025-06-05T08:00");

    // A later time of day moves every exception with it, on its own day.
    e->SetStartTime(TDateTime::Encode(2025, 6, 1, 9, 0));
    // The removed occurrence is now 3 June at 09:00. An exception left at 08:00 would match
    // nothing, 3 June would come back, and the moved copy would name an occurrence the series no
    // longer has. 09:00 in Tokyo is 00:00 UTC of the same day, while 08:00 fell on the day before,
    // so the UTC day changes although the series' day does not.
    const QString later = e->GetiCal();
    SCOPED_TRACE(later.toStdString());
    const QJsonArray moved = DJJudged(later);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(DJStrings(moved[0].toObject()["occurrences"]),
              "2025-06-01T09:00 2025-06-02T09:00 2025-06-04T09:00 2025-06-05T09:00");
    EXPECT_EQ(DJStr(moved[1].toObject()["recurrenceId"].toString()), "2025-06-05T09:00");
}
