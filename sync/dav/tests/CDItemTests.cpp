// The CalDAV item model on real iCalendar texts: unfolding, X- lines,
// escaping, zones and the UTC rule, CLASS, UID placement, idempotent
// building, all-day switching, recurrence exceptions and their re-keying,
// reminders and to-do fields.
#include "core/platform/VexaError.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/ICalDocumentChecks.h"
#include "testing/ZoneScope.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Gives gtest a std::string, so a failed comparison prints readable text and string literals can
// stand directly on the other side.
std::string Str(const QString& s) {
    return s.toStdString();
}

// Joins the lines with CRLF and also closes the last one. The literals are read as UTF-8, and a
// line that begins with a space becomes a fold of the line before it.
QString Text(std::initializer_list<const char*> lines) {
    QString t;
    for (const char* l : lines)
        t += QString::fromUtf8(l) + QStringLiteral("\r\n");
    return t;
}

// Every text the items write passes the project's RFC 5545 structure check.
void ExpectValid(const QString& text) {
    // Uses EXPECT, so a bad text does not stop the test. The failure shows the checker's messages
    // first and then the whole text they refer to.
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(text.toUtf8(), false, true);
    EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString() << "\n" << text.toStdString();
}

// Gives each test a fresh calendar whose default zone (Europe/Berlin) differs from the local zone
// (UTC). A mix-up of an item's own time and its local time therefore shows as a difference of one
// or two hours.
class CDItemTest : public ::testing::Test {
protected:
    CDItemTest() : Zone("UTC") {
        // The calendar address is loopback and just serves as the prefix of the HRefs that new
        // items get.
        Cal.SetBaseURL(QStringLiteral("http://127.0.0.1:1/calendars/anna/work/"));
        // New items take this zone, which is why later tests expect TZID=Europe/Berlin on times
        // set without naming a zone.
        Cal.SetDefaultTimeZone(TBundledTimeZone::GetTimeZone(QStringLiteral("Europe/Berlin")));
    }
    // The written lines, folds undone.
    QStringList Lines(const QString& text) {
        // Splits at CRLF and appends each line that starts with a space to the one before, without
        // that space. Empty parts are dropped, so the closing CRLF leaves no empty entry and
        // last() is the final END line. A leading tab is deliberately left alone.
        QStringList lines;
        for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // The isEmpty check keeps a leading space on the very first line from calling last()
            // on an empty list.
            if (!lines.isEmpty() && l.startsWith(u' '))
                lines.last() += l.mid(1);
            else
                lines << l;
        }
        return lines;
    }
    // Runs f and returns the message of the EVexaError it raised, or "no error". An exception of
    // another type is not caught here and fails the test by itself.
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return Str(e.Message());
        }
        return "no error";
    }

    // Must stay declared before Cal: members are built in this order and destroyed in reverse, so
    // the zone is set before the calendar exists and holds until it is gone.
    vexatest::TZoneScope Zone;
    TCDCalendar Cal;
};

// One event that holds the awkward cases together: UID first instead of last, X- lines scattered
// between properties, folded values, a line starting with a tab, an alarm with an X- line of its
// own, and a VTIMEZONE without an RRULE, so that the server's definition can be told from the
// program's.
const QString Meeting = Text({"BEGIN:VCALENDAR",
                              "VERSION:2.0",
                              "PRODID:-//Server//EN",
                              "METHOD:PUBLISH",
                              "X-WR-CALNAME:Work",
                              "BEGIN:VTIMEZONE",
                              "TZID:Europe/Berlin",
                              "BEGIN:STANDARD",
                              "TZOFFSETFROM:+0200",
                              "TZOFFSETTO:+0100",
                              "DTSTART:19701025T030000",
                              "END:STANDARD",
                              "END:VTIMEZONE",
                              "BEGIN:VEVENT",
                              "UID:meeting-1",
                              "X-FIRST:one",
                              "SUMMARY:Plan",
                              " ning",
                              "DESCRIPTION:a\\, b\\nnext line with",
                              " a fold",
                              "\tTAB-CONTINUATION:kept",
                              "CLASS:CONFIDENTIAL",
                              "SEQUENCE:4",
                              "DTSTAMP:20250101T101500Z",
                              "DTSTART;TZID=Europe/Berlin:20250310T090000",
                              "DTEND;TZID=Europe/Berlin:20250310T100000",
                              "X-SECOND:two",
                              "X-SERVER-PROP;X-P=1:keep",
                              "BEGIN:VALARM",
                              "X-ALARM-OWN:stays",
                              "ACTION:DISPLAY",
                              "TRIGGER;RELATED=END:-PT15M",
                              "END:VALARM",
                              "LOCATION:Room 1",
                              "END:VEVENT",
                              "END:VCALENDAR"});

// Reads Meeting, checks the fields, then checks the layout of the written text and reads that text
// back in.
TEST_F(CDItemTest, readingUnfoldsMovesXLinesAndUnescapes) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(Meeting);
    EXPECT_EQ(Str(e->Title()), "Planning");
    // Unfolding removes the break and the one space after it, so "with" and "a fold" join as
    // "witha fold". The escaped \n in the value reads as CRLF.
    EXPECT_EQ(Str(e->Description()), "a, b\r\nnext line witha fold");
    EXPECT_EQ(e->Privacy(), epPublic);
    EXPECT_EQ(e->Sequence(), 4);
    EXPECT_EQ(Str(e->UID()), "meeting-1");
    EXPECT_EQ(Str(e->Location()), "Room 1");
    EXPECT_EQ(Str(e->StartTimeTZ().ID()), "Europe/Berlin");
    // StartTime is the wall clock in the item's own zone. Berlin is one hour ahead of UTC on 10
    // March, before summer time starts, so 9:00 there is 8:00 in the local zone.
    EXPECT_DOUBLE_EQ(e->StartTime(), TDateTime::Encode(2025, 3, 10, 9, 0));
    EXPECT_DOUBLE_EQ(e->StartTimeInLocalTZ(), TDateTime::Encode(2025, 3, 10, 8, 0));
    // LastModified is taken from DTSTAMP, as the text has no LAST-MODIFIED line.
    EXPECT_DOUBLE_EQ(e->LastModified(), TDateTime::Encode(2025, 1, 1, 10, 15));
    // In their order, whole lines.
    EXPECT_EQ(e->CustomFields(),
              (QStringList{QStringLiteral("X-FIRST:one"), QStringLiteral("X-SECOND:two"),
                           QStringLiteral("X-SERVER-PROP;X-P=1:keep")}));
    // ASSERT, because the next lines dereference reminder 0.
    ASSERT_EQ(e->ReminderCount(), 1);
    EXPECT_EQ(e->GetReminder(0)->Period, rpMinutes);
    EXPECT_EQ(e->GetReminder(0)->PeriodsCount, 15);
    {
        // A trigger read relative to the end is written relative to the start.
        TCDEvent* r = Cal.NewEvent();
        r->SetiCal(Meeting);
        r->SetReminder(0);
        EXPECT_TRUE(r->Lines().contains(QStringLiteral("TRIGGER;RELATED=START:PT15M")));
        EXPECT_TRUE(r->Lines().contains(QStringLiteral("DESCRIPTION:Event reminder")) ||
                    r->Lines().filter(QStringLiteral("DESCRIPTION:")).size() == 1);
    }

    const QString out = e->GetiCal();
    const QStringList l = Lines(out);
    // METHOD was in the text that was read and must not come back in the one written.
    EXPECT_FALSE(out.contains(QStringLiteral("METHOD:")));
    // A tab does not continue a line.
    EXPECT_TRUE(l.contains(QStringLiteral("\tTAB-CONTINUATION:kept")));
    // The X- lines move up directly below BEGIN:VEVENT: X-FIRST stood after UID, X-SECOND and
    // X-SERVER-PROP after DTEND, and now they take places begin + 1 to begin + 3 in the same
    // order.
    const int begin = int(l.indexOf(QStringLiteral("BEGIN:VEVENT")));
    EXPECT_EQ(Str(l[begin + 1]), "X-FIRST:one");
    EXPECT_EQ(Str(l[begin + 3]), "X-SERVER-PROP;X-P=1:keep");
    // Folded at 75 octets.
    for (const QString& raw : out.split(QStringLiteral("\r\n"))) EXPECT_LE(raw.toUtf8().size(), 75) << Str(raw);
    // An X- line of the calendar itself stays above the component and is not pulled in among the
    // event's fields.
    EXPECT_TRUE(l.indexOf(QStringLiteral("X-WR-CALNAME:Work")) < begin);
    // The alarm's X- line is written too, although it is missing from CustomFields above: lines
    // inside a VALARM do not count as the event's own.
    EXPECT_TRUE(l.contains(QStringLiteral("X-ALARM-OWN:stays")));
    // The definition comes from the program's table, before the component.
    EXPECT_EQ(out.count(QStringLiteral("BEGIN:VTIMEZONE")), 1);
    // Meeting's own VTIMEZONE has no RRULE, so finding one here, with a single VTIMEZONE in the
    // text, shows that the definition was replaced and not added beside the old one.
    EXPECT_TRUE(out.contains(QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU")));
    EXPECT_LT(l.indexOf(QStringLiteral("END:VTIMEZONE")), begin);
    // UID is the component's last property; building is idempotent.
    const int end = int(l.indexOf(QStringLiteral("END:VEVENT")));
    // UID was the first property read and is the last one written. The count below makes sure it
    // was moved, not copied.
    EXPECT_EQ(Str(l[end - 1]), "UID:meeting-1");
    EXPECT_EQ(out.count(QStringLiteral("UID:")), 1);
    // Building twice must give the same text. If GetiCal left its time zone block or a second UID
    // behind in the item, this comparison would show it.
    EXPECT_EQ(Str(e->GetiCal()), Str(out));
    ExpectValid(out);
    // Read back, the same fields.
    TCDEvent* again = Cal.NewEvent();
    again->SetiCal(out);
    EXPECT_EQ(Str(again->Description()), Str(e->Description()));
    // The X- lines keep their order through any number of round trips.
    EXPECT_EQ(again->CustomFields(), e->CustomFields());
    // Compares the line count of a second round trip with the first, so lines that pile up or get
    // lost on each pass are noticed.
    EXPECT_EQ(Lines(again->GetiCal()).size(), l.size());
}

// Builds the same event with 4 kinds of breaks, 12 description lengths and an open or closed end,
// 96 texts in all, and expects the same lines from each.
TEST_F(CDItemTest, linesEndAtCRLFOrLFOrCRWhereverTheyFall) {
    // Each kind of break, and the three in turn; with and without a closing
    // one; a folded line, an empty line and descriptions of many lengths.
    const std::vector<QStringList> breaks = {{QStringLiteral("\r\n")},
                                             {QStringLiteral("\n")},
                                             {QStringLiteral("\r")},
                                             {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n")}};
    for (const QStringList& brk : breaks) {
        // The lengths lie at and around 8, 16 and 32, so the breaks after the description fall at
        // many different offsets. Length 0 puts a break right after the colon, and 100 is longer
        // than a folded line may be.
        for (const int length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 64, 100}) {
            for (const bool closed : {true, false}) {
                const QString description = QStringLiteral("DESCRIPTION:") + QString(length, u'd');
                const QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("BEGIN:VEVENT"),
                                        QStringLiteral("UID:u1"),          QStringLiteral("SUMMARY:Plan"),
                                        QStringLiteral(" ning"),           QString(),
                                        description,                       QStringLiteral("END:VEVENT"),
                                        QStringLiteral("END:VCALENDAR")};
                QString text;
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    text += lines[i];
                    if (closed || i + 1 < lines.size()) text += brk[i % brk.size()];
                }
                // Names the break in hex, since CR and LF cannot be seen in a failure message:
                // CRLF shows as 0d0a, and the 7c in the mixed set is the separator.
                const std::string what = QString(brk.join(u'|')).toUtf8().toHex().toStdString() + " length " +
                                         std::to_string(length) + (closed ? " closed" : " open");
                TCDEvent* e = Cal.NewEvent();
                e->SetiCal(text);
                // Nine lines go in and eight come out, because " ning" joins SUMMARY. The empty
                // line is kept, while a closing break adds no empty line at the end, so the closed
                // and the open text give the same list.
                EXPECT_EQ(e->Lines(), (QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("BEGIN:VEVENT"),
                                                   QStringLiteral("UID:u1"), QStringLiteral("SUMMARY:Planning"),
                                                   QString(), description, QStringLiteral("END:VEVENT"),
                                                   QStringLiteral("END:VCALENDAR")}))
                    << what;
                EXPECT_EQ(Str(e->Title()), "Planning") << what;
                EXPECT_EQ(e->Description().size(), length) << what;
            }
        }
    }
    // No break at all, and nothing: one line each.
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(QStringLiteral("BEGIN:VCALENDAR"));
    EXPECT_EQ(e->Lines(), QStringList{QStringLiteral("BEGIN:VCALENDAR")});
    // The same item is used again, so this also shows that SetiCal replaces the earlier lines. An
    // empty text is a list with one empty line, not an empty list.
    e->SetiCal(QString());
    EXPECT_EQ(e->Lines(), QStringList{QString()});
}

// The name ends at the first ":" or ";", and a group prefix up to "." does not count. A match must
// cover the whole name in both directions, so SUMMAR does not match SUMMARY, nor the reverse. A
// line without a colon does not match END.
TEST_F(CDItemTest, propertyNamesMatchWholeAndIgnoringCase) {
    struct TCase {
        const char* Line;
        const char* Wanted;
        bool Is;
    };
    const TCase cases[] = {
        {"SUMMARY:x", "SUMMARY", true},          {"summary:x", "SUMMARY", true},
        {"Summary;LANGUAGE=de:x", "SUMMARY", true}, {"group.SUMMARY:x", "SUMMARY", true},
        {"SUMMAR:x", "SUMMARY", false},          {"SUMMARYX:x", "SUMMARY", false},
        {"SUMMARY:x", "SUMMAR", false},          {"DTEND:x", "DTSTART", false},
        {"END:VEVENT", "END", true},             {"BEGIN:VALARM", "END", false},
        {"no colon", "END", false},              {"X-A:1", "X-B", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CalDAVPropIs(CalDAVPropName(QString::fromLatin1(c.Line)), QString::fromLatin1(c.Wanted)), c.Is)
            << c.Line << " / " << c.Wanted;
}

// A server's texts are read by the one iCalendar reader: parameters before
// the value (an apostrophe in one is no quote), quoted-printable, escapes.
TEST_F(CDItemTest, aServersTextsAreReadWithTheirParametersAndEncodings) {
    TCDEvent* e = Cal.NewEvent();
    // The ALTREP value holds colons inside its quotes, so the location must start at the colon
    // after the closing quote. Cutting at the first colon would make the address part of the text.
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u1", "SUMMARY;X-BY=O'Brien:Lunch at Joe's",
                     "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC=C3=9Fe",
                     "LOCATION;ALTREP=\"http://x.example/a:b\":Room 1\\, east", "X-NOTE:one\\, two", "END:VEVENT",
                     "END:VCALENDAR"}));
    EXPECT_EQ(Str(e->Title()), "Lunch at Joe's");
    // The decoded bytes are UTF-8: C3 BC is one letter and C3 9F the next, so they must be put
    // together as bytes before they are turned into text.
    EXPECT_EQ(Str(e->Description()), "Grüße");
    EXPECT_EQ(Str(e->Location()), "Room 1, east");
    EXPECT_EQ(Str(e->UID()), "u1");
    // A server's own line comes back as it was sent.
    EXPECT_TRUE(e->GetiCal().contains(QStringLiteral("X-NOTE:one\\, two")));
}

TEST_F(CDItemTest, textIsWrittenWithTheEscapesOfEveryWriterAndReadBackTheSame) {
    TCDEvent* e = Cal.NewEvent();
    // A line break is CRLF on the way in, the two characters \n in the file, and CRLF again when
    // read back.
    e->SetDescription(QStringLiteral("one, two\r\nthree"));
    e->SetTitle(QStringLiteral("Lunch; Ann, Bob\\Carl"));
    // A bare LF is written the same way as CRLF, so this location reads back with CRLF and not
    // exactly as it was set.
    e->SetLocation(QStringLiteral("Room 2\nupstairs"));
    // A server's own lines: a TEXT value escaped, a URI as it is.
    e->SetCustomField(QStringLiteral("X-NOTE"), QStringLiteral("one, two; three"));
    // The name may carry parameters. VALUE=URI turns the escaping off, since a backslash before
    // the comma in geo:52.5,13.4 would change the address.
    e->SetCustomField(QStringLiteral("X-PLACE;VALUE=URI"), QStringLiteral("geo:52.5,13.4"));
    const QStringList written = Lines(e->GetiCal());
    EXPECT_TRUE(written.contains(QStringLiteral("DESCRIPTION:one\\, two\\nthree")));
    // The C++ literal doubles each backslash. The line in the file is SUMMARY:Lunch\; Ann\,
    // Bob\\Carl, where the backslash of the title is itself escaped.
    EXPECT_TRUE(written.contains(QStringLiteral("SUMMARY:Lunch\\; Ann\\, Bob\\\\Carl")));
    EXPECT_TRUE(written.contains(QStringLiteral("LOCATION:Room 2\\nupstairs")));
    EXPECT_TRUE(written.contains(QStringLiteral("X-NOTE:one\\, two\\; three")));
    EXPECT_TRUE(written.contains(QStringLiteral("X-PLACE;VALUE=URI:geo:52.5,13.4")));
    TCDEvent* back = Cal.NewEvent();
    back->SetiCal(e->GetiCal());
    EXPECT_EQ(Str(back->Description()), "one, two\r\nthree");
    EXPECT_EQ(Str(back->Title()), "Lunch; Ann, Bob\\Carl");
    EXPECT_EQ(Str(back->Location()), "Room 2\r\nupstairs");
    EXPECT_EQ(back->CustomFields(), e->CustomFields());
    ExpectValid(e->GetiCal());
}

// The zone decides the form: UTC gives a closing Z, an empty zone gives a floating time with
// neither Z nor TZID, and a named zone gives a TZID parameter.
TEST_F(CDItemTest, dateTimePropertiesFollowTheUTCRule) {
    TCDEvent* e = Cal.NewEvent();
    const TBundledTimeZone utc = TBundledTimeZone::UTC();
    // Removing a property that the item does not have is allowed and raises nothing.
    e->RemoveProperty(QStringLiteral("X-NONE"));
    e->SetDateTimeProperty(QStringLiteral("X-A"), utc, TDateTime::Encode(2025, 5, 1, 10, 15));
    e->SetDateTimeProperty(QStringLiteral("X-B"), utc, TDateTime::Encode(2025, 5, 1));
    e->SetDateTimeProperty(QStringLiteral("X-C"), {}, TDateTime::Encode(2025, 5, 1, 10, 15));
    // The time is already the wall clock of the given zone and is written unchanged: 10:15 in
    // Tokyo stays T101500, with no conversion to UTC or to the calendar's zone.
    e->SetDateTimeProperty(QStringLiteral("X-D"), TBundledTimeZone::GetTimeZone(QStringLiteral("Asia/Tokyo")),
                           TDateTime::Encode(2025, 5, 1, 10, 15));
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("X-A:20250501T101500Z")));
    // Midnight in UTC is an instant like any other.
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("X-B:20250501T000000Z")));
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("X-C:20250501T101500")));
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("X-D;TZID=Asia/Tokyo:20250501T101500")));
}

TEST_F(CDItemTest, classAndSettersWriteTheirLines) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(
        Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:x", "CLASS:PRIVATE", "END:VEVENT", "END:VCALENDAR"}));
    EXPECT_EQ(e->Privacy(), epPrivate);
    // epDefault still writes a line, CLASS:PUBLIC, and it replaces the old CLASS line. Leaving
    // both would let the event keep saying PRIVATE.
    e->SetPrivacy(epDefault);
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("CLASS:PUBLIC")));
    EXPECT_FALSE(e->Lines().contains(QStringLiteral("CLASS:PRIVATE")));
    e->SetTitle(QStringLiteral("T"));
    e->SetRepeatRule(QStringLiteral("FREQ=DAILY"));
    // The rule was set after the title and still stands first, because its line is inserted
    // directly below the component's BEGIN.
    EXPECT_EQ(Str(e->Lines()[e->ItemBegin() + 1]), "RRULE:FREQ=DAILY");
    EXPECT_TRUE(e->Lines().contains(QStringLiteral("SUMMARY:T")));
}

TEST_F(CDItemTest, anUnclosedTimeZoneBlockLosesNothing) {
    TCDEvent* e = Cal.NewEvent();
    // The VTIMEZONE has no END. A reader that skipped ahead to look for one would swallow the
    // whole event.
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VTIMEZONE", "TZID:Broken", "BEGIN:VEVENT", "UID:u",
                     "SUMMARY:Kept", "END:VEVENT", "END:VCALENDAR"}));
    EXPECT_EQ(Str(e->Title()), "Kept");
    EXPECT_TRUE(e->GetiCal().contains(QStringLiteral("SUMMARY:Kept")));
    // A text without a component end: the list's index error, no crash.
    TCDEvent* broken = Cal.NewEvent();
    broken->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u"}));
    // Compares the first 21 characters, so the rest of the message may vary. Reading the cut-off
    // text raises nothing; the error comes when the text is built.
    EXPECT_EQ(Raised([&] { broken->GetiCal(); }).substr(0, 21), "List index out of bou");
    TCDEvent* empty = Cal.NewEvent();
    // Even an empty text is accepted by SetiCal, and building from it is what fails.
    empty->SetiCal(QString());
    EXPECT_NE(Raised([&] { empty->GetiCal(); }), "no error");
}

// A zone that is neither known nor described by a VTIMEZONE of the item:
// its times read floating, and the item goes back as it came, with the
// server's own TZID (it took the item that way).
TEST_F(CDItemTest, unknownZonesReadFloatingAndGoBackAsTheyCame) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART;TZID=Mars/Base:20250101T100000",
                     "DTEND;TZID=Mars/Base:20250101T110000", "END:VEVENT", "END:VCALENDAR"}));
    // The unknown zone reads as null, but the clock time is kept, so 10:00 stays 10:00 with no
    // shift.
    EXPECT_TRUE(e->StartTimeTZ().IsNull());
    EXPECT_DOUBLE_EQ(e->StartTime(), TDateTime::Encode(2025, 1, 1, 10, 0));
    EXPECT_EQ(Raised([&] { e->GetiCal(); }), "no error");
    // Although the zone reads as null, the written line must keep Mars/Base. Writing it as a
    // floating time would change the server's data.
    EXPECT_TRUE(e->GetiCal().contains(QStringLiteral("DTSTART;TZID=Mars/Base:20250101T100000")));
    // Dates that are none read as 0, no error.
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART:garbage",
                     "DTSTAMP:", "SEQUENCE:many", "END:VEVENT", "END:VCALENDAR"}));
    // The cast to double makes this an exact comparison with 0, the value that stands for no date.
    EXPECT_EQ(double(e->StartTime()), 0.0);
    EXPECT_EQ(double(e->LastModified()), 0.0);
    EXPECT_EQ(e->Sequence(), 0);
}

TEST_F(CDItemTest, allDayReadingAndSwitching) {
    TCDEvent* e = Cal.NewEvent();
    // DTEND is exclusive in iCalendar: from 1 June to 2 June is one whole day.
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART;VALUE=DATE:20250601",
                     "DTEND;VALUE=DATE:20250602", "END:VEVENT", "END:VCALENDAR"}));
    EXPECT_TRUE(e->AllDay());
    EXPECT_TRUE(e->StartTimeTZ().IsNull() && e->EndTimeTZ().IsNull());
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART;VALUE=DATE:20250601", "END:VEVENT",
                     "END:VCALENDAR"}));
    EXPECT_FALSE(e->AllDay());

    TCDEvent* n = Cal.NewEvent();
    n->SetStartTime(TDateTime::Encode(2025, 6, 1, 14, 30));
    // 12:00 lies before the 14:30 start, so the end is raised to 14:30 and the event has no length
    // instead of a negative one.
    n->SetEndTime(TDateTime::Encode(2025, 6, 1, 12, 0));
    EXPECT_DOUBLE_EQ(n->EndTime(), n->StartTime()); // an end before the start ends at the start
    // Switching cuts the start from 14:30 to midnight and puts the end at the following midnight,
    // 2 June, so even an event without length fills one day. Both zones are dropped, as a date has
    // none.
    n->SetAllDay(true);
    EXPECT_DOUBLE_EQ(n->StartTime(), TDateTime::Encode(2025, 6, 1));
    EXPECT_DOUBLE_EQ(n->EndTime(), TDateTime::Encode(2025, 6, 2));
    EXPECT_TRUE(n->StartTimeTZ().IsNull() && n->EndTimeTZ().IsNull());
    EXPECT_TRUE(n->Lines().contains(QStringLiteral("DTSTART;VALUE=DATE:20250601")));
    EXPECT_TRUE(n->Lines().contains(QStringLiteral("DTEND;VALUE=DATE:20250602")));
    // The date line must replace the timed DTSTART, which would otherwise stay beside it.
    EXPECT_EQ(n->Lines().filter(QStringLiteral("DTSTART")).size(), 1);
}

// An event may have DTEND or DURATION but not both, so setting an end has to remove the event's
// own DURATION line.
TEST_F(CDItemTest, aNewEndReplacesTheDuration) {
    TCDEvent* e = Cal.NewEvent();
    // A repeating alarm's own DURATION is no end of the event.
    e->SetiCal(Text({"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Server//EN", "BEGIN:VEVENT", "UID:u",
                     "DTSTAMP:20250101T000000Z", "DTSTART:20250601T100000Z", "DURATION:PT90M", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "REPEAT:2", "DURATION:PT5M", "END:VALARM",
                     "END:VEVENT", "END:VCALENDAR"}));
    // 10:00 plus PT90M is 11:30. The times are fractions of a day, so the sum is compared with a
    // tolerance of 1e-9 days, about a tenth of a millisecond.
    EXPECT_NEAR(e->EndTime(), TDateTime::Encode(2025, 6, 1, 11, 30), 1e-9);
    EXPECT_TRUE(e->StartTimeTZ().IsUTC());
    e->SetEndTime(TDateTime::Encode(2025, 6, 1, 12, 0));
    // The filter runs over the whole item. Just the alarm's PT5M may remain, so the event's PT90M
    // is gone and the search for it did not reach into the VALARM block.
    EXPECT_EQ(e->Lines().filter(QStringLiteral("DURATION")), QStringList{QStringLiteral("DURATION:PT5M")});
    // The end in the start's form (UTC here): never a floating end beside a UTC start.
    EXPECT_EQ(e->Lines().filter(QStringLiteral("DTEND")), QStringList{QStringLiteral("DTEND:20250601T120000Z")});
    // In a zone, and as a whole day: still one end.
    e->SetEndTimeTZ(TBundledTimeZone::GetTimeZone(QStringLiteral("Asia/Tokyo")));
    EXPECT_EQ(e->Lines().filter(QStringLiteral("DTEND")).size(), 1);
    EXPECT_TRUE(e->Lines().filter(QStringLiteral("DTEND"))[0].startsWith(QStringLiteral("DTEND;TZID=Asia/Tokyo:")));
    e->SetAllDay(true);
    // The start on 1 June becomes the whole day, so the end is the date 2 June, in place of the
    // line with the Tokyo zone.
    EXPECT_EQ(e->Lines().filter(QStringLiteral("DTEND")), QStringList{QStringLiteral("DTEND;VALUE=DATE:20250602")});
    EXPECT_EQ(e->Lines().filter(QStringLiteral("DURATION")).size(), 1);
    ExpectValid(e->GetiCal());
}

// A daily series from 1 to 10 June at 10:00 UTC with both kinds of exception: 3 June is removed by
// EXDATE, and 5 June is moved to 12:00 by a second VEVENT with the same UID, tied to its old place
// by RECURRENCE-ID.
const QString Series = Text({"BEGIN:VCALENDAR",
                             "VERSION:2.0",
                             "PRODID:-//Server//EN",
                             "BEGIN:VEVENT",
                             "UID:series",
                             "DTSTAMP:20250101T000000Z",
                             "DTSTART:20250601T100000Z",
                             "DTEND:20250601T110000Z",
                             "RRULE:FREQ=DAILY;COUNT=10",
                             "EXDATE:20250603T100000Z",
                             "SUMMARY:Daily",
                             "END:VEVENT",
                             "BEGIN:VEVENT",
                             "UID:series",
                             "DTSTAMP:20250101T000000Z",
                             "RECURRENCE-ID:20250605T100000Z",
                             "DTSTART:20250605T120000Z",
                             "DTEND:20250605T130000Z",
                             "SUMMARY:Moved",
                             "END:VEVENT",
                             "END:VCALENDAR"});

TEST_F(CDItemTest, exceptionsReadAndWriteInTheirLayout) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(Series);
    // One exception comes from EXDATE and one from the second VEVENT. The key is the original
    // start of the occurrence, so the moved one is listed under 10:00 and not under 12:00.
    ASSERT_EQ(e->ExceptionsCount(), 2);
    EXPECT_EQ(Str(e->ExceptionKey(0)), "20250603T100000Z");
    // A removed occurrence has no instance, so callers must check for null before they use it. A
    // changed one has an event of its own.
    EXPECT_EQ(e->GetExceptionInstance(0), nullptr);
    EXPECT_EQ(Str(e->ExceptionKey(1)), "20250605T100000Z");
    ASSERT_NE(e->GetExceptionInstance(1), nullptr);
    EXPECT_EQ(Str(e->GetExceptionInstance(1)->Title()), "Moved");

    const QString written = e->GetiCal();
    ExpectValid(written);
    const QStringList l = Lines(written);
    const int end = int(l.indexOf(QStringLiteral("END:VEVENT")));
    // With exceptions, the EXDATE lines follow UID, so UID is no longer the last property of the
    // main event.
    EXPECT_EQ(Str(l[end - 1]), "EXDATE:20250603T100000Z");
    EXPECT_EQ(Str(l[end - 2]), "UID:series");
    // Searching from the first END:VEVENT skips the main event. The lines from there on are those
    // of the moved occurrence and the calendar's end.
    const int second = int(l.indexOf(QStringLiteral("BEGIN:VEVENT"), end));
    ASSERT_GT(second, end);
    const QStringList occurrence = l.mid(second);
    EXPECT_TRUE(occurrence.contains(QStringLiteral("RECURRENCE-ID:20250605T100000Z")));
    // The occurrence must carry neither the rule nor the removed dates, or it would read as a
    // series of its own.
    EXPECT_TRUE(occurrence.filter(QStringLiteral("RRULE")).isEmpty());
    EXPECT_TRUE(occurrence.filter(QStringLiteral("EXDATE")).isEmpty());
    EXPECT_EQ(Str(l.last()), "END:VCALENDAR");

    // Just the day is given; the time comes from the start of the series, so 7 June becomes the
    // key 20250607T100000Z. The same day again meets that key and is refused.
    e->AddRemovalException(TDateTime::Encode(2025, 6, 7));
    EXPECT_EQ(Raised([&] { e->AddRemovalException(TDateTime::Encode(2025, 6, 7)); }),
              "Exception for date \"20250607T100000Z\" already exists");
    // An occurrence is a TCDEvent too and has the same methods, but it cannot hold exceptions of
    // its own.
    EXPECT_EQ(Raised([&] { e->GetExceptionInstance(1)->AddRemovalException(TDateTime::Encode(2025, 6, 7)); }),
              "Can not add exception to occurrence instance");
    // Returns the index of the new exception. Its event starts at the series time on that day, 8
    // June at 10:00, and has no repeat rule.
    const int added = e->AddChangingException(TDateTime::Encode(2025, 6, 8));
    TCDEvent* inst = e->GetExceptionInstance(added);
    EXPECT_DOUBLE_EQ(inst->StartTime(), TDateTime::Encode(2025, 6, 8, 10, 0));
    EXPECT_TRUE(inst->RepeatRule().isEmpty());
    EXPECT_DOUBLE_EQ(inst->RecurrenceID(), TDateTime::Encode(2025, 6, 8, 10, 0));

    // A later time of day re-keys every exception; a start past one keeps it
    // in the list but leaves it out of the text.
    e->SetStartTime(TDateTime::Encode(2025, 6, 1, 11, 0));
    // The keys move with the start, from 10:00 to 11:00. With the old time they would no longer
    // match an occurrence, and the removed day would come back.
    EXPECT_EQ(Str(e->ExceptionKey(0)), "20250603T110000Z");
    EXPECT_DOUBLE_EQ(e->GetExceptionInstance(1)->RecurrenceID(), TDateTime::Encode(2025, 6, 5, 11, 0));
    // The exceptions are now on 3, 5, 7 and 8 June. The start on 4 June passes the first, so it
    // still counts in the list of four but its EXDATE is not written.
    e->SetStartTime(TDateTime::Encode(2025, 6, 4, 11, 0));
    EXPECT_EQ(e->ExceptionsCount(), 4);
    const QString out = e->GetiCal();
    EXPECT_FALSE(out.contains(QStringLiteral("EXDATE:20250603")));
    EXPECT_TRUE(out.contains(QStringLiteral("EXDATE:20250607T110000Z")));
    EXPECT_TRUE(out.contains(QStringLiteral("RECURRENCE-ID:20250605T110000Z")));
    ExpectValid(out);
    // Index 0 is the exception of 3 June, which can be deleted although the text leaves it out.
    e->DeleteException(0);
    EXPECT_EQ(e->ExceptionsCount(), 3);
}

// The form of EXDATE and RECURRENCE-ID has to follow DTSTART. With a time in them they would not
// match the dates of an all-day series.
TEST_F(CDItemTest, anAllDaySeriesWritesItsExceptionsAsDates) {
    TCDEvent* e = Cal.NewEvent();
    e->SetiCal(Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART;VALUE=DATE:20250601",
                     "DTEND;VALUE=DATE:20250602", "RRULE:FREQ=WEEKLY", "END:VEVENT", "END:VCALENDAR"}));
    e->AddRemovalException(TDateTime::Encode(2025, 6, 8));
    e->AddChangingException(TDateTime::Encode(2025, 6, 15));
    const QString out = e->GetiCal();
    EXPECT_TRUE(out.contains(QStringLiteral("EXDATE;VALUE=DATE:20250608")));
    EXPECT_TRUE(out.contains(QStringLiteral("RECURRENCE-ID;VALUE=DATE:20250615")));
}

TEST_F(CDItemTest, remindersRoundTripAndDeleteExactlyTheirBlock) {
    TCDTask* t = Cal.NewTask();
    // Each call hands a new reminder over to the task, which owns it from then on and writes its
    // VALARM block at once.
    auto add = [&](TReminderPeriod p, int n) {
        auto r = std::make_unique<TCDReminder>(&Cal);
        r->Period = p;
        r->PeriodsCount = n;
        t->AddReminder(std::move(r));
    };
    // The sign and the unit go straight into the trigger: 2 weeks gives P2W, -90 minutes gives
    // -PT90M.
    add(rpWeeks, 2);
    add(rpMinutes, -90);
    add(rpDays, -1);
    auto abs = std::make_unique<TCDReminder>(&Cal);
    abs->Period = rpDateTime;
    abs->Method = rmEmail;
    // A fixed time is written in UTC with VALUE=DATE-TIME. The local zone is UTC in these tests,
    // so 8:00 stays T080000Z.
    abs->DateTime = TDateTime::Encode(2025, 6, 1, 8, 0);
    t->AddReminder(std::move(abs));
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("TRIGGER;RELATED=START:P2W")));
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("TRIGGER;RELATED=START:-PT90M")));
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20250601T080000Z")));
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("DESCRIPTION:Task reminder")));
    const QStringList before = t->Lines();
    t->DeleteReminder(1);
    QStringList expected = before;
    // Works out the expected lines on its own: from the trigger of reminder 1 it walks up to
    // BEGIN:VALARM and down to END:VALARM and removes that range. The blocks before and after must
    // stay as they were.
    const int second = int(before.indexOf(QStringLiteral("TRIGGER;RELATED=START:-PT90M")));
    int b = second, e = second;
    while (before[b] != QStringLiteral("BEGIN:VALARM"))
        --b;
    while (before[e] != QStringLiteral("END:VALARM"))
        ++e;
    expected.remove(b, e - b + 1);
    EXPECT_EQ(t->Lines(), expected);
    EXPECT_EQ(t->ReminderCount(), 3);
    // Three reminders are left, so index 5 is out of range and must raise an error.
    EXPECT_NE(Raised([&] { t->DeleteReminder(5); }), "no error");

    t->SetTitle(QStringLiteral("Call back"));
    ExpectValid(t->GetiCal());
    TCDTask* back = Cal.NewTask();
    back->SetiCal(t->GetiCal());
    ASSERT_EQ(back->ReminderCount(), 3);
    EXPECT_EQ(back->GetReminder(0)->Period, rpWeeks);
    EXPECT_EQ(back->GetReminder(0)->PeriodsCount, 2);
    // This reminder was added as days, and its one-day trigger reads back as 24 hours. The length
    // survives the round trip, the unit need not.
    EXPECT_EQ(back->GetReminder(1)->Period, rpHours);
    EXPECT_EQ(back->GetReminder(1)->PeriodsCount, 24);
    EXPECT_EQ(back->GetReminder(2)->Period, rpDateTime);
    EXPECT_EQ(back->GetReminder(2)->Method, rmEmail);

    // Triggers and the unit and count they read as. -P1W gives 168 hours, 7 times 24, while P14D
    // gives 2 weeks. In PT0H15M the zero hours are passed over, and 90 minutes, which is no whole
    // number of hours, stays in minutes.
    struct Case {
        const char* Line;
        TReminderPeriod Period;
        int Count;
    } cases[] = {
        {"TRIGGER:-PT15M", rpMinutes, 15},
        {"TRIGGER:PT15M", rpMinutes, 15},
        {"TRIGGER:-PT0H15M", rpMinutes, 15},
        {"TRIGGER:-P1D", rpHours, 24},
        {"TRIGGER:-P1W", rpHours, 168},
        {"TRIGGER:-PT90M", rpMinutes, 90},
        {"TRIGGER:P2D", rpDays, 2},
        {"TRIGGER:P14D", rpWeeks, 2},
        {"TRIGGER;RELATED=END:-PT2H", rpHours, 2},
    };
    for (const Case& c : cases) {
        TCDReminder r(&Cal);
        ReadTrigger(QString::fromLatin1(c.Line), r);
        EXPECT_EQ(r.Period, c.Period) << c.Line;
        EXPECT_EQ(r.PeriodsCount, c.Count) << c.Line;
    }
}

TEST_F(CDItemTest, toDoFieldsAreReadAsSent) {
    TCDTask* t = Cal.NewTask();
    // Any one sign of completion is enough: 100 percent beside NEEDS-ACTION, a STATUS:COMPLETED
    // that another STATUS line follows, or a COMPLETED time alone. An unreadable priority reads as
    // 0, and 300 is kept as it was sent.
    struct Case {
        const char* Lines;
        int Priority;
        bool Completed;
    } cases[] = {
        {"PRIORITY:300", 300, false},
        {"PRIORITY:x", 0, false},
        {"PRIORITY:5\r\nSTATUS:NEEDS-ACTION\r\nPERCENT-COMPLETE:100", 5, true},
        {"STATUS:COMPLETED\r\nSTATUS:NEEDS-ACTION", 0, true},
        {"COMPLETED:20250101T000000Z", 0, true},
    };
    for (const Case& c : cases) {
        // One task reads all the texts in turn, so values must not carry over: the fourth case
        // expects priority 0 right after the third set it to 5.
        t->SetiCal(QStringLiteral("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\n") +
                   QString::fromLatin1(c.Lines) + QStringLiteral("\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"));
        EXPECT_EQ(t->Priority(), c.Priority) << c.Lines;
        EXPECT_EQ(t->Completed(), c.Completed) << c.Lines;
    }
    // A priority set by the program is limited to 9, the highest iCalendar allows, unlike the 300
    // read from a server above.
    t->SetPriority(12);
    EXPECT_EQ(t->Priority(), 9);
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("PRIORITY:9")));
    t->SetParentID(QStringLiteral("parent-1"));
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("RELATED-TO:parent-1")));
    // An empty parent removes the RELATED-TO line instead of writing one without a value.
    t->SetParentID(QString());
    EXPECT_TRUE(t->Lines().filter(QStringLiteral("RELATED-TO")).isEmpty());
    t->SetCompleted(true);
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("PERCENT-COMPLETE:100")));
    t->SetCompleted(false);
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("STATUS:NEEDS-ACTION")));
    // The colon in the filter matters: it finds the COMPLETED time but would not match
    // STATUS:COMPLETED or PERCENT-COMPLETE.
    EXPECT_TRUE(t->Lines().filter(QStringLiteral("COMPLETED:")).isEmpty());

    TCDTask* n = Cal.NewTask();
    n->SetStartTime(TDateTime::Encode(2025, 6, 10, 9, 0));
    // Setting 0 means no start: the DTSTART line is removed, not written as a date.
    n->SetStartTime(0);
    EXPECT_EQ(double(n->StartTime()), 0.0);
    EXPECT_TRUE(n->Lines().filter(QStringLiteral("DTSTART")).isEmpty());
    n->SetDueTime(TDateTime::Encode(2025, 6, 1, 9, 0));
    EXPECT_DOUBLE_EQ(n->DueTime(), TDateTime::Encode(2025, 6, 1, 9, 0));
    EXPECT_TRUE(n->Lines().contains(QStringLiteral("DUE;TZID=Europe/Berlin:20250601T090000")));
    // A due time at midnight is written as a plain date, while 9:00 above carried the calendar's
    // zone. Midnight therefore cannot be kept as a time of day here.
    n->SetDueTime(TDateTime::Encode(2025, 6, 2));
    EXPECT_TRUE(n->Lines().contains(QStringLiteral("DUE;VALUE=DATE:20250602")));
    n->SetTitle(QStringLiteral("Due"));
    // The start lies before the due date of 2 June, as iCalendar requires of a task that has both.
    n->SetStartTime(TDateTime::Encode(2025, 5, 30));
    ExpectValid(n->GetiCal());
}

TEST_F(CDItemTest, newItemsStartFromTheTemplate) {
    // Set before NewEvent, because the item's lines, PRODID among them, are filled in when it is
    // created.
    Cal.ProdId = QStringLiteral("-//Vexa//Test//EN");
    TCDEvent* e = Cal.NewEvent();
    const QStringList l = e->Lines();
    EXPECT_EQ(Str(l[0]), "BEGIN:VCALENDAR");
    EXPECT_EQ(Str(l[2]), "PRODID:-//Vexa//Test//EN");
    EXPECT_EQ(Str(l[4]), "BEGIN:VEVENT");
    EXPECT_FALSE(e->Stored);
    EXPECT_TRUE(e->HRef().startsWith(Cal.BaseURL()));
    EXPECT_TRUE(e->HRef().endsWith(QStringLiteral(".ics")));
    // The UID and the file name are the same: HRef is the calendar's address, the UID and ".ics".
    EXPECT_EQ(Str(e->UID()), Str(RemoveFileExt(ExtractHRefFileName(e->HRef()))));
    EXPECT_EQ(l.filter(QStringLiteral("DTSTART;TZID=Europe/Berlin:")).size(), 1);
    EXPECT_EQ(l.filter(QStringLiteral("DTEND;TZID=Europe/Berlin:")).size(), 1);
    // A new event lasts one hour, which is 1/24 in days.
    EXPECT_NEAR(e->EndTime() - e->StartTime(), 1.0 / 24, 1e-9);
    e->SetTitle(QStringLiteral("New"));
    ExpectValid(e->GetiCal());
    TCDTask* t = Cal.NewTask();
    // Unlike a new event, a new task has no start until one is set.
    EXPECT_TRUE(t->Lines().filter(QStringLiteral("DTSTART")).isEmpty());
    EXPECT_TRUE(t->Lines().contains(QStringLiteral("BEGIN:VTODO")));
    // NewTask has already entered the task in the calendar's list, so it is found at index 0
    // without being saved.
    EXPECT_EQ(Cal.IndexOfTask(t->ID()), 0);
    EXPECT_EQ(Cal.FindEventByHRef(e->HRef()), e);
    // Events and tasks are looked up separately, so the address of an event finds no task.
    EXPECT_EQ(Cal.FindTaskByHRef(e->HRef()), nullptr);
}

} // namespace
