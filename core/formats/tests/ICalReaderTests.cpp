// The iCalendar reader on documents built in code: content lines, values
// and zones, odd input that must never stop a load, round trips through the
// writer, and the checker's own rejections.
#include "core/platform/VexaError.h"
#include "testing/ZoneScope.h"
#include "core/utils/DateTime.h"
#include "core/utils/LocalZone.h"
#include "core/utils/TextLines.h"
#include "core/formats/ICalendar.h"
#include "testing/ICalDocumentChecks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <optional>
#include <string>

namespace iCal {
namespace {

// Converts to UTF-8 std::string, so that EXPECT_EQ against a const char* compares contents instead
// of pointers and a failure prints readable text.
std::string ReaderStr(const QString& Text) {
    return Text.toStdString();
}

// Local wall time of the test's zone, restored afterwards.
class ICalReaderTest : public ::testing::Test {
protected:
    // The zone is set before the clock is pinned to 10 May 2026, 09:30 local time. The pinned
    // clock is what lets a test compare a filled-in time stamp with TDateTime::Now() within a tiny
    // tolerance.
    void SetUp() override {
        FZone.emplace("Europe/Berlin");
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 5, 10, 9, 30));
    }
    // Undoes SetUp in reverse order. Both settings reach beyond the fixture object, so a clock
    // left pinned would leak into later tests in the same process.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        FZone.reset();
    }
    // Switches the zone in the middle of a test while FZone stays in place. A test that loops over
    // zones leaves the last one in force until TearDown, so code after such a loop must not count
    // on Berlin.
    static void UseZone(const char* Zone) { vexatest::TZoneScope::Set(Zone); }
    // A document of the given body lines, CR LF ended.
    static QByteArray Doc(const QStringList& Body) {
        // The wrapper adds VERSION but no PRODID or METHOD. A test that cares about these passes
        // them in the body, as the one on methods does.
        QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0")};
        lines << Body << QStringLiteral("END:VCALENDAR");
        return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
    }
    // Nested components such as VALARM go into Lines with their own BEGIN and END. Lines after the
    // END of an alarm belong to the event again.
    static QByteArray Event(const QStringList& Lines) {
        return Doc(QStringList{QStringLiteral("BEGIN:VEVENT")} + Lines + QStringList{QStringLiteral("END:VEVENT")});
    }
    // Writes the calendar, runs the checker over the bytes and hands back the parsed document for
    // further questions. The expectation does not stop the test, because gtest's ASSERT macros
    // need a void function and this one returns a value.
    static vexatest::TICalDocument Checked(TCalendar& Calendar) {
        vexatest::TICalDocument doc = vexatest::CheckICalDocument(Calendar.StoreToBytes(), false);
        EXPECT_TRUE(doc.Errors.isEmpty()) << ReaderStr(doc.Errors.join(u'\n'));
        return doc;
    }
    // UTC wall time as the local time the model keeps.
    static TDateTime FromUTC(int Y, int M, int D, int H, int Mi) {
        // The instant is fixed in UTC first and then shown in the zone named by the TZ variable,
        // so the wanted zone must be in force before the call. With Berlin set, 8:30 UTC on 15
        // March 2026 gives 9:30, and 7:30 UTC on 30 March gives 9:30 too, as summer time has
        // begun.
        const QDateTime utc(QDate(Y, M, D), QTime(H, Mi), QTimeZone::utc());
        const QDateTime local = utc.toTimeZone(QTimeZone(qgetenv("TZ")));
        return TDateTime::Encode(local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                                 local.time().minute());
    }
    // Optional, so that the zone is taken in SetUp and given back in TearDown, not when the
    // fixture object is built and destroyed.
    std::optional<vexatest::TZoneScope> FZone;
};

// The name ends at the first semicolon or colon, and the value starts after the first colon
// outside double quotes. The name comes back in upper case without a group prefix such as
// "item1.", while parameters keep their case. After that colon a semicolon is plain text, so
// "a;b:c" stays whole. A line without a colon has no name and is all value.
TEST_F(ICalReaderTest, contentLinesSplitIntoNameParametersAndValue) {
    const struct {
        const char* Line;
        const char* Name;
        const char* Params;
        const char* Value;
    } cases[] = {
        {"SUMMARY:Hello", "SUMMARY", "", "Hello"},
        {"dtstart;tzid=Europe/Berlin:20260315T093000", "DTSTART", "tzid=Europe/Berlin", "20260315T093000"},
        {"item1.X-ABC;A=1:v", "X-ABC", "A=1", "v"},
        {"ATTENDEE;CN=\"Doe; J: x\";ROLE=CHAIR:mailto:a@b", "ATTENDEE", "CN=\"Doe; J: x\";ROLE=CHAIR", "mailto:a@b"},
        {"DESCRIPTION:a;b:c", "DESCRIPTION", "", "a;b:c"},
        {"no colon here", "", "", "no colon here"},
        {"", "", "", ""},
    };
    // The three functions are asked about the same line, so a disagreement between them on where
    // the value starts shows up as a wrong field.
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.Line);
        EXPECT_EQ(ReaderStr(GetICalPropName(line)), c.Name) << c.Line;
        EXPECT_EQ(ReaderStr(GetICalParams(line)), c.Params) << c.Line;
        EXPECT_EQ(ReaderStr(GetICalValue(line)), c.Value) << c.Line;
    }
    // Lookup ignores the case of the name, takes the quotes off and does not split at the
    // semicolon or colon inside them. An empty quoted value and an absent parameter both compare
    // equal to QString(), so callers cannot tell them apart by this comparison.
    const QString params = QStringLiteral("CN=\"a;b:c\";ROLE=CHAIR;X-Y=\"\"");
    EXPECT_EQ(GetICalParam(params, QStringLiteral("cn")), QStringLiteral("a;b:c"));
    EXPECT_EQ(GetICalParam(params, QStringLiteral("x-y")), QString());
    EXPECT_EQ(GetICalParam(params, QStringLiteral("NONE")), QString());
}

// Both \n and \N become CR LF, \r and \R vanish, and another escaped character loses just its
// backslash, as does a value that ends in one. Quoted-printable is decoded when ENCODING says so;
// CHARSET alone leaves "K=F6ln" as it is. The byte F6 in "K=F6ln =80" is not valid UTF-8 there, so
// the text is read as Windows-1252, where 80 is the euro sign.
TEST_F(ICalReaderTest, textValuesUndoEscapesAndQuotedPrintable) {
    const struct {
        const char* Line;
        const char* Text;
    } cases[] = {
        {"SUMMARY:a\\,b\\;c\\\\d\\nx\\Ny", "a,b;c\\d\r\nx\r\ny"},
        {"SUMMARY:drop\\r\\Rme", "dropme"},
        {"SUMMARY:say \\\"hi\\\"", "say \"hi\""}, // older files escaped quotes
        {"SUMMARY:end\\", "end"},
        {"SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:K=C3=B6ln", "K\xC3\xB6ln"},
        // Without a charset: UTF-8 when the bytes are valid, else Windows-1252.
        {"SUMMARY;ENCODING=QUOTED-PRINTABLE:K=C3=B6ln", "K\xC3\xB6ln"},
        {"SUMMARY;ENCODING=QUOTED-PRINTABLE:K=F6ln =80", "K\xC3\xB6ln \xE2\x82\xAC"},
        {"SUMMARY;CHARSET=UTF-8:K=F6ln", "K=F6ln"},
        // Only double quotes enclose a parameter value.
        {"SUMMARY;X-BY=O'Brien:Lunch at Joe's", "Lunch at Joe's"},
        {"LOCATION;ALTREP=\"http://x.example/a:b\":Room 1\\, east", "Room 1, east"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderStr(GetICalText(QString::fromUtf8(c.Line))), c.Text) << c.Line;
    // A bare value the same way.
    EXPECT_EQ(ReaderStr(UnescapeICalText(QStringLiteral("a\\,b\\;c\\\\d\\Ne\\x"))), "a,b;c\\d\r\nex");
}

// DTSTART lines through the document reader, in Berlin (both daylight-saving
// changes) and in New York.
TEST_F(ICalReaderTest, dateTimesFollowTheirZoneOrStayFloating) {
    // Berlin is one hour ahead of UTC on 15 March, two on 30 March and one again on 26 October
    // 2026, so 9:30 there is 8:30, 7:30 and 8:30 UTC. New York changed on 8 March already, which
    // puts its 9:30 on the 15th at 13:30 UTC. The quoted TZID and the Windows zone name must
    // resolve like the plain one.
    const struct {
        const char* Zone;
        const char* Line;
        int Y, M, D, H, Mi;
        bool UTC; // the expected fields are UTC
    } cases[] = {
        {"Europe/Berlin", "DTSTART:20260315T093000Z", 2026, 3, 15, 9, 30, true},
        {"Europe/Berlin", "DTSTART:20260315T093000", 2026, 3, 15, 9, 30, false},
        {"Europe/Berlin", "DTSTART;VALUE=DATE:20260315", 2026, 3, 15, 0, 0, false},
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20260315T093000", 2026, 3, 15, 8, 30, true},
        {"Europe/Berlin", "DTSTART;TZID=\"Europe/Berlin\":20260330T093000", 2026, 3, 30, 7, 30, true},
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20261026T093000", 2026, 10, 26, 8, 30, true},
        {"Europe/Berlin", "DTSTART;TZID=W. Europe Standard Time:20260701T120000", 2026, 7, 1, 10, 0, true},
        {"Europe/Berlin", "DTSTART;TZID=America/New_York:20260315T093000", 2026, 3, 15, 13, 30, true},
        // Not a zone: floating local time.
        {"Europe/Berlin", "DTSTART;TZID=Mars/Olympus:20260315T093000", 2026, 3, 15, 9, 30, false},
        {"America/New_York", "DTSTART;TZID=Europe/Berlin:20260315T093000", 2026, 3, 15, 8, 30, true},
        {"America/New_York", "DTSTART:20260701T120000Z", 2026, 7, 1, 12, 0, true},
        {"America/New_York", "DTSTART;VALUE=DATE:20261101", 2026, 11, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Must come before both the load and FromUTC: the reader turns instants into local time,
        // and the expected value is computed through the same TZ setting.
        UseZone(c.Zone);
        TCalendar calendar;
        calendar.LoadFromBytes(Event({QStringLiteral("UID:1"), QString::fromUtf8(c.Line)}));
        ASSERT_EQ(calendar.Events.size(), 1u) << c.Line;
        // UTC rows are converted to the zone in force. The others are taken as wall time, the same
        // in whichever zone the document is read.
        const TDateTime want =
            c.UTC ? FromUTC(c.Y, c.M, c.D, c.H, c.Mi) : TDateTime::Encode(c.Y, c.M, c.D, c.H, c.Mi);
        // Date values count in days, so 1e-7 is about 9 milliseconds: room for floating-point
        // rounding, far too little for a wrong minute.
        EXPECT_NEAR(calendar.Events[0]->StartTime.Value(), want.Value(), 1e-7) << c.Zone << " " << c.Line;
    }
}

// Durations become fractions of a day: P1DT12H is 1.5 and -PT15M is -15/1440. The alarm's DURATION
// and DESCRIPTION share their names with the event's and must land on the alarm, without changing
// the event's own values.
TEST_F(ICalReaderTest, durationsAndTriggers) {
    TCalendar calendar;
    calendar.LoadFromBytes(Event({QStringLiteral("UID:1"), QStringLiteral("DTSTART:20260315T093000Z"),
                                  QStringLiteral("DURATION:P1DT12H"), QStringLiteral("BEGIN:VALARM"),
                                  QStringLiteral("TRIGGER;RELATED=START:-PT15M"), QStringLiteral("DURATION:PT5M"),
                                  QStringLiteral("REPEAT:2"), QStringLiteral("ACTION:DISPLAY"),
                                  QStringLiteral("DESCRIPTION:Alarm text"), QStringLiteral("END:VALARM"),
                                  QStringLiteral("BEGIN:VALARM"), QStringLiteral("TRIGGER;VALUE=DATE-TIME:20260315T080000Z"),
                                  QStringLiteral("REPEAT:often"), QStringLiteral("END:VALARM"),
                                  QStringLiteral("DESCRIPTION:Event text")}));
    ASSERT_EQ(calendar.Events.size(), 1u);
    const TCalendarEvent& e = *calendar.Events[0];
    EXPECT_NEAR(e.FDuration, 1.5, 1e-9);
    // The event has no DTEND, so its end is worked out from the start and the duration.
    EXPECT_NEAR(e.GetEndTime().Value(), e.StartTime.Value() + 1.5, 1e-9);
    EXPECT_EQ(e.Description, QStringLiteral("Event text"));
    ASSERT_EQ(e.Alarms.size(), 2u);
    // Trigger has two readings. A relative one is a small signed number of days from the event,
    // negative when before it; an absolute DATE-TIME one, as in the second alarm, is a full local
    // date value.
    EXPECT_NEAR(e.Alarms[0]->Trigger, -15.0 / 1440, 1e-9);
    EXPECT_NEAR(e.Alarms[0]->FDuration, 5.0 / 1440, 1e-9);
    EXPECT_EQ(e.Alarms[0]->FRepeat, 2);
    EXPECT_EQ(e.Alarms[0]->Description, QStringLiteral("Alarm text"));
    EXPECT_NEAR(e.Alarms[1]->Trigger, FromUTC(2026, 3, 15, 8, 0).Value(), 1e-7);
    EXPECT_EQ(e.Alarms[1]->FRepeat, 0); // not a number: 0, the load goes on
}

// The switches are independent, so REQUEST followed by REPLY leaves both set, and the writer then
// picks REPLY. With none set it writes PUBLISH. The method's value is matched in any case, as
// "cancel" shows.
TEST_F(ICalReaderTest, theMethodSetsItsSwitchAndTheWriterKeepsItsPrecedence) {
    const struct {
        QStringList Methods;
        bool Request, Cancel, Reply;
        const char* Written;
    } cases[] = {
        {{}, false, false, false, "METHOD:PUBLISH"},
        {{"METHOD:REQUEST"}, true, false, false, "METHOD:REQUEST"},
        {{"METHOD:cancel"}, false, true, false, "METHOD:CANCEL"},
        {{"METHOD:REQUEST", "METHOD:REPLY"}, true, false, true, "METHOD:REPLY"},
    };
    for (const auto& c : cases) {
        TCalendar calendar;
        calendar.AsReply = true; // a second load starts afresh
        // The empty string puts a blank line between PRODID and the methods, which the reader must
        // step over without losing what follows.
        calendar.LoadFromBytes(Doc(QStringList{QStringLiteral("PRODID:-//x//y"), QString()} + c.Methods));
        EXPECT_EQ(calendar.AsRequest, c.Request);
        EXPECT_EQ(calendar.AsCancel, c.Cancel);
        EXPECT_EQ(calendar.AsReply, c.Reply);
        EXPECT_EQ(calendar.ProdID, QStringLiteral("-//x//y"));
        // The line must occur in exactly this form, because contains on a string list compares
        // whole entries.
        EXPECT_TRUE(Checked(calendar).Lines.contains(QLatin1String(c.Written)));
    }
}

// Text from files, mail and the web: none of it may throw out of Load.
TEST_F(ICalReaderTest, oddInputLoadsWhatItCanAndNeverThrows) {
    // The length is given because a NUL would end the array if it were built from the literal
    // alone: eight characters of "SUMMARY:" and six bytes of a, NUL, b, 01, FF and FE make 14. The
    // 18 in the table below serves the same purpose.
    const QByteArray nul("SUMMARY:a\0b\x01\xFF\xFE", 14);
    const struct {
        const char* What;
        QByteArray Bytes;
        // The objects expected after the load. A new BEGIN starts another object though the last
        // one was not ended, so the first row gives two events and one to-do. A stray END closes
        // nothing else, and component names in lower case are not recognised, which gives none.
        size_t Events, ToDos;
    } cases[] = {
        {"missing END lines", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nBEGIN:VEVENT\r\nUID:2\r\nBEGIN:VTODO\r\nUID:3\r\n",
         2, 1},
        {"stray END lines", "END:VEVENT\r\nEND:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VTODO\r\nEND:VEVENT\r\nEND:VALARM\r\n", 1,
         0},
        {"lower-case component names", "BEGIN:VCALENDAR\r\nBEGIN:vevent\r\nUID:1\r\nEND:vevent\r\nEND:VCALENDAR\r\n", 0, 0},
        {"lines without colon", "BEGIN:VEVENT\r\nno colon\r\n;;;\r\n\r\nUID\r\nEND:VEVENT\r\n", 1, 0},
        {"binary junk and NUL bytes", "BEGIN:VEVENT\r\n" + nul + QByteArray("\r\n\0\0\r\nEND:VEVENT\r\n", 18), 1, 0},
        {"invalid UTF-8", "BEGIN:VEVENT\r\nSUMMARY:\xC3\x28\xE2\x82\r\nEND:VEVENT\r\n", 1, 0},
        {"an overlong line", "BEGIN:VEVENT\r\nDESCRIPTION:" + QByteArray(300000, 'x') + "\r\nEND:VEVENT\r\n", 1, 0},
        {"impossible dates",
         "BEGIN:VEVENT\r\nDTSTART:20261345T996161Z\r\nDTEND:2026\r\nDTSTAMP:abcdefghTxyz\r\nRECURRENCE-ID:x\r\n"
         "EXDATE:99999999,\r\nEND:VEVENT\r\n",
         1, 0},
        {"durations without digits", "BEGIN:VEVENT\r\nDURATION:PTHM\r\nBEGIN:VALARM\r\nTRIGGER:-P\r\nEND:VALARM\r\nEND:VEVENT\r\n",
         1, 0},
        {"TZIDs that are not zones", "BEGIN:VEVENT\r\nDTSTART;TZID=\"\":20260101T100000\r\nDTEND;TZID=../../etc:20260101T1100\r\nEND:VEVENT\r\n",
         1, 0},
        {"Base64 that does not decode", "BEGIN:VTODO\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD*!RE\r\nEND:VTODO\r\n", 0, 1},
        {"whole numbers that are not", "BEGIN:VTODO\r\nPRIORITY:high\r\nPERCENT-COMPLETE:9999999999999\r\nEND:VTODO\r\n", 0, 1},
        {"folds and soft breaks at the edges", " leading fold\r\nBEGIN:VEVENT=\r\n=\r\n\t\r\nEND:VEVENT\r\n", 0, 0},
        {"unbalanced quotes", "BEGIN:VEVENT\r\nATTENDEE;CN=\"open:mailto:a@b\r\nORGANIZER;CN=\"x\r\nCATEGORIES:\"a,b\r\nEND:VEVENT\r\n", 1, 0},
        {"an alarm without END", "BEGIN:VEVENT\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n", 2, 0},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        TCalendar calendar;
        // A failure here is reported and the loop goes on, so one bad row does not hide the
        // others. The counts then show that the load kept what it could instead of giving up
        // quietly.
        EXPECT_NO_THROW(calendar.LoadFromBytes(c.Bytes)) << c.What;
        EXPECT_EQ(calendar.Events.size(), c.Events) << c.What;
        EXPECT_EQ(calendar.ToDos.size(), c.ToDos) << c.What;
        // Whatever was read can be written again.
        EXPECT_NO_THROW(calendar.StoreToBytes()) << c.What;
        // Matters for the one row with an attachment: its Base64 value breaks off at the asterisk,
        // and the four characters before it give the three bytes "ABC". The other rows have no
        // to-do attachments, so the inner loop does nothing for them.
        for (const auto& t : calendar.ToDos)
            for (const auto& a : t->ObjectAttachments) EXPECT_EQ(a->Data(), QByteArray("ABC")) << c.What;
    }
}

// The bad PRIORITY sits in the last object and before PERCENT-COMPLETE. The three events read
// earlier and the field right after it must both survive.
TEST_F(ICalReaderTest, aBadWholeNumberCostsOnlyItsField) {
    QStringList body;
    for (int i = 1; i <= 3; ++i)
        body << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:%1").arg(i) << QStringLiteral("END:VEVENT");
    body << QStringLiteral("BEGIN:VTODO") << QStringLiteral("UID:4") << QStringLiteral("PRIORITY:high")
         << QStringLiteral("PERCENT-COMPLETE:40") << QStringLiteral("END:VTODO");
    TCalendar calendar;
    calendar.LoadFromBytes(Doc(body));
    ASSERT_EQ(calendar.Events.size(), 3u);
    ASSERT_EQ(calendar.ToDos.size(), 1u);
    EXPECT_EQ(calendar.Events[2]->UID, QStringLiteral("3"));
    // A value that is no number reads as 0, the same as an absent priority.
    EXPECT_EQ(calendar.ToDos[0]->Priority, 0);
    EXPECT_EQ(calendar.ToDos[0]->PercentComplete, 40);
    // The writer leaves a priority of 0 out, so the unreadable value does not return as a number
    // nobody entered.
    EXPECT_FALSE(Checked(calendar).Lines.contains(QStringLiteral("PRIORITY:0")));
}

// Blanks around an unquoted entry and entries left empty are dropped, so " a , ,b " gives two.
// Enclosing quotes are removed, a doubled quote inside them stands for one, and "\\," in the
// source is one backslash and a comma that belongs to the entry.
TEST_F(ICalReaderTest, categoriesSplitAtUnescapedCommasOnly) {
    const struct {
        const char* Value;
        QStringList Categories;
    } cases[] = {
        {"Work Items", {"Work Items"}},
        {"Work Items,Home", {"Work Items", "Home"}},
        {"\"Work Items\",Home", {"Work Items", "Home"}},
        {"Doe\\, John,Home", {"Doe, John", "Home"}},
        // Older writers quoted entries and escaped the comma inside.
        {"\"Doe\\, John\"", {"Doe, John"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {" a , ,b ", {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TCalendar calendar;
        calendar.LoadFromBytes(Event({QStringLiteral("UID:1"), QStringLiteral("CATEGORIES:") + QString::fromUtf8(c.Value)}));
        ASSERT_EQ(calendar.Events.size(), 1u);
        EXPECT_EQ(calendar.Events[0]->Categories, c.Categories) << c.Value;
    }
    // The writing direction: commas and semicolons inside an entry are escaped, the commas between
    // entries are not, and a blank needs no quotes. Reading this text back gives the same three
    // entries.
    EXPECT_EQ(ICalCommaText({QStringLiteral("Doe, John"), QStringLiteral("Work Items"), QStringLiteral("a;b")}),
              QStringLiteral("Doe\\, John,Work Items,a\\;b"));
}

// Without a CN the address serves as the name. The "mailto:" prefix is taken off in any case, and
// the one inside the quoted SENT-BY must not be mistaken for the start of the value.
TEST_F(ICalReaderTest, organizerAndAttendees) {
    const struct {
        const char* Line;
        const char* Name;
        const char* Address;
    } cases[] = {
        {"ORGANIZER;CN=\"Doe, John\":mailto:john@example.org", "Doe, John", "john@example.org"},
        {"ORGANIZER:mailto:jo@example.org", "jo@example.org", "jo@example.org"},
        {"ORGANIZER;cn=Ann;SENT-BY=\"mailto:b@x\":MAILTO:ann@x", "Ann", "ann@x"},
    };
    for (const auto& c : cases) {
        TCalendar calendar;
        calendar.LoadFromBytes(Event({QStringLiteral("UID:1"), QString::fromUtf8(c.Line)}));
        ASSERT_EQ(calendar.Events.size(), 1u);
        EXPECT_EQ(ReaderStr(calendar.Events[0]->GetOrganizer()), c.Name) << c.Line;
        EXPECT_EQ(ReaderStr(calendar.Events[0]->OrganizerEMail), c.Address) << c.Line;
    }
    TCalendar calendar;
    // The first attendee has a role in lower case, an unknown parameter and no name; the second
    // has an escaped comma in its quoted name and an answer already given.
    calendar.LoadFromBytes(
        Event({QStringLiteral("UID:1"), QStringLiteral("ATTENDEE;ROLE=req-participant;X-A=1:MAILTO:a@x"),
               QStringLiteral("ATTENDEE;CN=\"B\\, b\";PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:b@x")}));
    ASSERT_EQ(calendar.Events[0]->Participants.size(), 2u);
    // A nameless attendee is shown by address alone, the other as name and address. The comma in
    // "B, b" stays bare, so this text cannot be split back into attendees at its commas.
    EXPECT_EQ(calendar.Events[0]->PartList(), QStringLiteral("a@x, B, b <b@x>"));
    // ROLE stays in its place and is rewritten in upper case, X-A is kept, and the missing
    // PARTSTAT and RSVP are added at the end. No CN appears because the attendee has none.
    EXPECT_EQ(calendar.Events[0]->Participants[0]->GetiCalStr(),
              QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;X-A=1;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:a@x"));
    EXPECT_EQ(calendar.Events[0]->Participants[1]->PartRole, cprChair);
    EXPECT_EQ(calendar.Events[0]->Participants[1]->PartStat, cpsAccepted);
}

// An attendee written back keeps its other parameters where they were: CN,
// ROLE, PARTSTAT and (while no answer is given) RSVP each take the place of
// the first parameter of their name, in any case, or follow in that order.
TEST_F(ICalReaderTest, attendeeParametersAreSetInPlaceOrAppended) {
    // The rows cover a parameter that is absent, present in lower case, repeated, hidden inside
    // quotes and given as a bare name without "=". In "X-Q=\"a;ROLE=b\";ROLE" the quoted ROLE is
    // left alone and the bare one is replaced. A trailing semicolon is kept, which gives ";;"
    // before the first added parameter.
    const struct {
        const char* Params;
        const char* Name;
        TPartStat Stat;
        const char* Written;
    } cases[] = {
        {"", "", cpsNeedsAction, "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:a@x"},
        {"", "Ann", cpsAccepted, "ATTENDEE;CN=\"Ann\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:a@x"},
        {"X-A=1;partstat=declined;cn=Old", "Ann \"A\"", cpsTentative,
         "ATTENDEE;X-A=1;PARTSTAT=TENTATIVE;CN=\"Ann 'A'\";ROLE=REQ-PARTICIPANT:mailto:a@x"},
        // Only the first of a repeated name is replaced; an empty name keeps a CN.
        {"CN=One;CN=Two;RSVP=FALSE;RSVP=X", "", cpsNeedsAction,
         "ATTENDEE;CN=One;CN=Two;RSVP=TRUE;RSVP=X;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION:mailto:a@x"},
        {"X-Q=\"a;ROLE=b\";ROLE", "B\\C", cpsDelegated,
         "ATTENDEE;X-Q=\"a;ROLE=b\";ROLE=REQ-PARTICIPANT;CN=\"B\\\\C\";PARTSTAT=DELEGATED:mailto:a@x"},
        {"X-A=1;", "", cpsCompleted, "ATTENDEE;X-A=1;;ROLE=REQ-PARTICIPANT;PARTSTAT=COMPLETED:mailto:a@x"},
    };
    for (const auto& c : cases) {
        TParticipant p;
        p.FParams = QString::fromUtf8(c.Params);
        p.CommonName = QString::fromUtf8(c.Name);
        p.MailTo = QStringLiteral("a@x");
        p.PartStat = c.Stat;
        // Besides returning the line, GetiCalStr stores the rewritten parameters in FParams. The
        // comparison at the end of the loop reads them there, so this call has to come first.
        EXPECT_EQ(ReaderStr(p.GetiCalStr()), c.Written) << c.Params;
        // The same as setting each parameter in turn.
        QString params = QString::fromUtf8(c.Params);
        // An empty name skips the step and leaves an existing CN as it was. Double quotes in a
        // name become single ones, since a quoted parameter value cannot hold them, and
        // backslashes are doubled: Ann "A" is written as "Ann 'A'" and B\C as "B\\C".
        if (!p.CommonName.isEmpty())
            params = SetICalParam(params, QStringLiteral("CN"),
                                  u'"' + ICalQuotedParamText(p.CommonName).replace(u'\\', QLatin1String("\\\\")) + u'"');
        // The order of these calls is the order in which missing parameters are appended: CN,
        // ROLE, PARTSTAT, RSVP. Swapping two of them would change the expected text.
        params = SetICalParam(params, QStringLiteral("ROLE"), QStringLiteral("REQ-PARTICIPANT"));
        // Indexed by the TPartStat value, so the names must stand in the order of that
        // enumeration. A value inserted there needs its name at the same place here.
        const char* const stats[] = {"NEEDS-ACTION", "ACCEPTED",  "DECLINED",  "TENTATIVE",
                                     "DELEGATED",    "COMPLETED", "IN-PROCESS"};
        params = SetICalParam(params, QStringLiteral("PARTSTAT"), QLatin1String(stats[c.Stat]));
        // An attendee who has answered gets no RSVP. Any other status leaves an RSVP parameter
        // already present untouched.
        if (c.Stat == cpsNeedsAction) params = SetICalParam(params, QStringLiteral("RSVP"), QStringLiteral("TRUE"));
        EXPECT_EQ(ReaderStr(p.FParams), ReaderStr(params)) << c.Params;
    }
    // Stamps keep four digits of year and two of every other field.
    EXPECT_EQ(ReaderStr(DateTimeToICalUTC(FromUTC(1901, 2, 3, 4, 5))), "19010203T040500Z");
    EXPECT_EQ(ReaderStr(DateTimeToICalUTC(FromUTC(2026, 12, 31, 23, 59))), "20261231T235900Z");
    // An empty date gives empty text, not a stamp for day zero.
    EXPECT_EQ(ReaderStr(DateTimeToICalUTC(TDateTime())), "");
}

TEST_F(ICalReaderTest, attachmentsNameTheirDataAndGiveItBack) {
    QByteArray data(3000, '\0');
    // Steps of 7, cut to one byte, pass through all 256 values before repeating, because 7 and 256
    // share no factor. NUL, CR and LF are therefore among the data.
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    TCalendarAttachment inline_;
    // LoadFromData builds the whole ATTACH content line in FStr. The first row and the event below
    // create new attachments from that text alone.
    inline_.LoadFromData(data, QStringLiteral("report 1.pdf"));
    // For a link the name is the last part of the path without the query, and the type follows
    // from its ending. An explicit FILENAME wins over the path, so the third row is "a;b.png" and
    // not "c.png". Inline data has no URL, and its type stays general although the name ends in
    // .pdf.
    const struct {
        QString Line;
        const char* URL;
        const char* Type;
        const char* Name;
    } cases[] = {
        {inline_.FStr, "", "application/octet-stream", "report 1.pdf"},
        {QStringLiteral("ATTACH:https://example.org/files/plan.txt?x=1"), "https://example.org/files/plan.txt?x=1",
         "text/plain", "plan.txt"},
        {QStringLiteral("ATTACH;FMTTYPE=image/png;FILENAME=\"a;b.png\":file:///tmp/c.png"), "file:///tmp/c.png",
         "image/png", "a;b.png"},
    };
    for (const auto& c : cases) {
        const TCalendarAttachment a(c.Line);
        // The inline line holds about 4000 Base64 characters for its 3000 bytes, so the failure
        // message shows just its start.
        EXPECT_EQ(ReaderStr(a.URL()), c.URL) << ReaderStr(c.Line.left(60));
        EXPECT_EQ(ReaderStr(a.FmtType()), c.Type);
        EXPECT_EQ(ReaderStr(a.FileName()), c.Name);
    }
    // Through a document: folded on writing, the same bytes after reading.
    TCalendar calendar;
    TCalendarEvent* e = calendar.AddEvent();
    e->UID = QStringLiteral("1");
    // The event owns its attachment through the unique_ptr. This one is a second object made from
    // the same line, independent of inline_.
    e->ObjectAttachments.push_back(std::make_unique<TCalendarAttachment>(inline_.FStr));
    TCalendar back;
    back.LoadFromBytes(Checked(calendar).Lines.join(QLatin1String("\r\n")).toUtf8());
    ASSERT_EQ(back.Events.size(), 1u);
    ASSERT_EQ(back.Events[0]->ObjectAttachments.size(), 1u);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Leaves the stream at position 21 with bytes in it. Saving must overwrite from the start, not
    // append, and must rewind, so that a caller can read the data at once.
    out.write("old content that goes");
    back.Events[0]->ObjectAttachments[0]->SaveToStream(out);
    EXPECT_EQ(out.pos(), 0);
    EXPECT_EQ(out.data(), data);
    // Padding and a value that breaks off: decoded as far as valid.
    EXPECT_EQ(TCalendarAttachment(QStringLiteral("ATTACH;ENCODING=BASE64:QUJDRA==")).Data(), QByteArray("ABCD"));
    // Decoding stops at the dollar sign and does not skip it. Skipping it would have given "ABCD",
    // as in the line above.
    EXPECT_EQ(TCalendarAttachment(QStringLiteral("ATTACH;ENCODING=BASE64:QUJD$RA==")).Data(), QByteArray("ABC"));
}

// Bytes are split and unfolded in one pass; the lines must be those of
// splitting first and unfolding the list, soft breaks and all.
TEST_F(ICalReaderTest, bytesUnfoldAsTheirSplitLinesDo) {
    // The texts mix CR LF, LF and lone CR endings, folds by blank and by tab, a fold on the very
    // first line, lines holding just a blank, and a "=" at the end of lines with and without
    // quoted-printable encoding.
    const char* const texts[] = {
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a lo\r\n ng one\r\n\tand a tab\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        " leading blank\r\n next\r\nX:1",
        "A:1\n\n B\r\r C\rD:2\n",
        "ATTACH;ENCODING=BASE64:QUJD=\r\nNEXT:line\r\n",
        "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=\r\n=C3=A9 and=\r\n more\r\nX:2\r\n",
        "SUMMARY:ends =\r\n \r\n =\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\r\n b\r\n",
        "A:1\r\n \r\n\r\n",
        "",
        "\r\n",
    };
    // One calendar takes the raw bytes, the other lines already split. The test demands that both
    // agree and says nothing on what the lines should be, so a mistake made by both paths would
    // pass here and must be caught by the other tests.
    for (const char* text : texts) {
        TCalendar fromBytes, fromLines;
        fromBytes.LoadFromBytes(QByteArray(text));
        fromLines.Load(SplitTextLines(QString::fromUtf8(text)));
        EXPECT_EQ(fromBytes.FStrings, fromLines.FStrings) << text;
    }
}

TEST_F(ICalReaderTest, streamsAndFilesNameTheirEncodingByByteOrderMark) {
    // The text has a letter of two UTF-8 bytes and a character outside the 16-bit range, which
    // UTF-16 stores as a surrogate pair. A wrong byte order or a split pair would change the
    // summary.
    const QString text = QString::fromUtf8("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:K\xC3\xB6ln \xF0\x9F\x98\x80\r\n"
                                           "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // UTF-8 without a mark, UTF-8 with one, UTF-16 in both byte orders with one, and finally UTF-8
    // with bare LF line ends.
    const QByteArray forms[] = {
        text.toUtf8(),
        "\xEF\xBB\xBF" + text.toUtf8(),
        QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text),
        QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(text),
        QByteArray(text.toUtf8()).replace("\r\n", "\n"),
    };
    for (const QByteArray& bytes : forms) {
        QBuffer buffer;
        // Has to precede open, as QBuffer ignores setData while it is open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TCalendar calendar;
        calendar.Load(buffer);
        ASSERT_EQ(calendar.Events.size(), 1u);
        EXPECT_EQ(calendar.Events[0]->Summary, QString::fromUtf8("K\xC3\xB6ln \xF0\x9F\x98\x80"));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.ics"));
    TCalendar calendar;
    calendar.AddEvent()->UID = QStringLiteral("1");
    calendar.Store(file);
    TCalendar back;
    back.Load(file);
    ASSERT_EQ(back.Events.size(), 1u);
    EXPECT_EQ(back.Events[0]->UID, QStringLiteral("1"));
    // A file that cannot be opened raises an error for reading and for writing alike. Store does
    // not create the missing folders of its path.
    EXPECT_THROW(back.Load(dir.filePath(QStringLiteral("missing.ics"))), EVexaError);
    EXPECT_THROW(calendar.Store(dir.filePath(QStringLiteral("no/such/folder.ics"))), EVexaError);
}

// write → load → write: the same fields and the same bytes.
TEST_F(ICalReaderTest, documentsComeBackFieldForFieldAndByteForByte) {
    QByteArray data(3000, '\0');
    // The bytes run from 255 down to 5 and start over. The period of 251 is no multiple of 3, so
    // the Base64 groups do not repeat with it at once.
    for (int i = 0; i < data.size(); ++i) data[i] = char(255 - i % 251);
    TCalendar calendar;
    TCalendarEvent* e = calendar.AddEvent();
    e->UID = QStringLiteral("ev-1@example.org");
    // Letters of two UTF-8 bytes and characters of four stand beside plain ones. The final "="
    // looks like a quoted-printable soft break, and the next property must not be drawn into the
    // summary because of it.
    e->Summary = QString::fromUtf8("\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0 ") + QString(37, u'x') +
                 QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80 end=");
    // The break is CR LF because the reader turns an escaped \n into that pair; a bare LF would
    // not come back equal. The semicolon, comma and backslash need escaping, and the text again
    // ends in "=".
    e->Description = QStringLiteral("Line one;\r\nline two, with \\ and \"quotes\"=");
    e->Location = QStringLiteral("Room 1, left");
    // The event ends exactly at midnight, so its end lies on the next day while its length is two
    // hours.
    e->StartTime = TDateTime::Encode(2026, 3, 12, 22, 0);
    e->EndTime = TDateTime::Encode(2026, 3, 13, 0, 0);
    e->Organizer = QStringLiteral("Doe, John \\ Jr");
    e->OrganizerEMail = QStringLiteral("john@example.org");
    // Both names contain a comma, which would end an unquoted parameter value. Role and answer are
    // set to values other than those a plain new attendee is written with.
    for (const char* who : {"ann", "bob"}) {
        TParticipant* p = e->AddParticipant();
        p->CommonName = QString::fromLatin1(who).toUpper() + QStringLiteral(", team");
        p->MailTo = QString::fromLatin1(who) + QStringLiteral("@example.org");
        p->PartRole = cprOptional;
        p->PartStat = cpsTentative;
    }
    e->Private = 2;
    // Thirty seconds are included to show that stamps are not cut to the minute.
    e->LastModified = TDateTime::Encode(2026, 3, 1, 8, 15, 30);
    e->FDTStamp = TDateTime::Encode(2026, 3, 2, 9, 0);
    // The reader trims unquoted entries and removes enclosing quotes, so the writer has to protect
    // the leading blank of " lead" and the literal quotes of the last entry. Without that both
    // would come back changed.
    e->Categories = QStringList{QStringLiteral("Doe, John"), QStringLiteral("Work Items"), QStringLiteral(" lead"),
                                QStringLiteral("\"quoted\"")};
    e->RepeatRule = QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=10");
    auto alarm = std::make_unique<TCalendarAlarm>();
    alarm->Trigger = -15.0 / 1440;
    alarm->FDuration = 5.0 / 1440;
    alarm->FRepeat = 3;
    alarm->Action = QStringLiteral("DISPLAY");
    alarm->Description = QStringLiteral("Soon, now");
    // Ownership passes to the event and the local pointer is empty from here on.
    e->Alarms.push_back(std::move(alarm));
    auto attachment = std::make_unique<TCalendarAttachment>();
    attachment->LoadFromData(data, QStringLiteral("data.bin"));
    e->ObjectAttachments.push_back(std::move(attachment));
    TCalendarToDo* t = calendar.AddToDo();
    t->UID = QStringLiteral("td-2");
    // Names a parent that is not in this calendar. The link is kept as text and needs no matching
    // object.
    t->ParentUID = QStringLiteral("td-1");
    t->Summary = QStringLiteral("Pay");
    // Whole days without a time. They carry no fraction of a day, which is why the checks below
    // compare them exactly, while timed values get a tolerance.
    t->StartTime = TDateTime::EncodeDate(2026, 4, 1);
    t->EndTime = TDateTime::EncodeDate(2026, 4, 3);
    t->PercentComplete = 40;
    t->Priority = 3;
    t->FDTStamp = TDateTime::Encode(2026, 3, 2, 9, 0);

    // Taken before anything is read back, as the reference for the byte comparison at the end.
    const QByteArray first = calendar.StoreToBytes();
    Checked(calendar);
    TCalendar back;
    back.LoadFromBytes(first);
    ASSERT_EQ(back.Events.size(), 1u);
    ASSERT_EQ(back.ToDos.size(), 1u);
    const TCalendarEvent& b = *back.Events[0];
    EXPECT_EQ(b.UID, e->UID);
    EXPECT_EQ(b.Summary, e->Summary);
    EXPECT_EQ(b.Description, e->Description);
    EXPECT_EQ(b.Location, e->Location);
    // About one millisecond, since the values count in days.
    EXPECT_NEAR(b.StartTime.Value(), e->StartTime.Value(), 1e-8);
    EXPECT_NEAR(b.EndTime.Value(), e->EndTime.Value(), 1e-8);
    EXPECT_EQ(b.Organizer, e->Organizer);
    EXPECT_EQ(b.OrganizerEMail, e->OrganizerEMail);
    EXPECT_EQ(b.PartList(), e->PartList());
    EXPECT_EQ(b.Participants[1]->PartRole, cprOptional);
    EXPECT_EQ(b.Participants[1]->PartStat, cpsTentative);
    EXPECT_EQ(b.Private, 2);
    EXPECT_NEAR(b.LastModified.Value(), e->LastModified.Value(), 1e-8);
    EXPECT_NEAR(b.FDTStamp.Value(), e->FDTStamp.Value(), 1e-8);
    EXPECT_EQ(b.Categories, e->Categories);
    EXPECT_EQ(b.RepeatRule, e->RepeatRule);
    ASSERT_EQ(b.Alarms.size(), 1u);
    EXPECT_NEAR(b.Alarms[0]->Trigger, -15.0 / 1440, 1e-9);
    EXPECT_NEAR(b.Alarms[0]->FDuration, 5.0 / 1440, 1e-9);
    EXPECT_EQ(b.Alarms[0]->FRepeat, 3);
    EXPECT_EQ(b.Alarms[0]->Description, QStringLiteral("Soon, now"));
    ASSERT_EQ(b.ObjectAttachments.size(), 1u);
    EXPECT_EQ(b.ObjectAttachments[0]->Data(), data);
    const TCalendarToDo& bt = *back.ToDos[0];
    EXPECT_EQ(bt.ParentUID, QStringLiteral("td-1"));
    EXPECT_EQ(bt.Summary, QStringLiteral("Pay"));
    EXPECT_EQ(bt.StartTime, t->StartTime);
    EXPECT_EQ(bt.EndTime, t->EndTime);
    EXPECT_EQ(bt.PercentComplete, 40);
    EXPECT_EQ(bt.Priority, 3);
    // Covers what the field checks above leave out, such as the alarm's Action, and the order of
    // properties. It also shows that the time stamps set above are written as they are and not
    // replaced by the current time.
    EXPECT_EQ(back.StoreToBytes(), first);
}

TEST_F(ICalReaderTest, toDosAreDueAndCompletedOnesSaySo) {
    TCalendar calendar;
    TCalendarToDo* t = calendar.AddToDo();
    t->UID = QStringLiteral("1");
    t->StartTime = TDateTime::Encode(2026, 4, 1, 9, 0);
    t->EndTime = TDateTime::Encode(2026, 4, 2, 17, 0);
    // Contradicts the completion time set next, on purpose: a to-do with such a time is written as
    // completed at 100 percent, whatever figure it holds.
    t->PercentComplete = 60;
    t->Completed = TDateTime::Encode(2026, 4, 2, 12, 0);
    const vexatest::TICalDocument doc = Checked(calendar);
    const QStringList todo = doc.Component(QStringLiteral("VTODO"));
    // Berlin is two hours ahead of UTC in April, so 17:00 is due at 150000Z, and the completion at
    // 12:00 is written as 100000Z. The end of a to-do goes out as DUE, and DTEND must be absent.
    EXPECT_EQ(doc.Property(todo, QStringLiteral("DUE")), QStringLiteral("DUE:20260402T150000Z"));
    EXPECT_EQ(doc.Property(todo, QStringLiteral("DTEND")), QString());
    EXPECT_EQ(doc.Property(todo, QStringLiteral("STATUS")), QStringLiteral("STATUS:COMPLETED"));
    EXPECT_EQ(doc.Property(todo, QStringLiteral("COMPLETED")), QStringLiteral("COMPLETED:20260402T100000Z"));
    EXPECT_EQ(doc.Property(todo, QStringLiteral("PERCENT-COMPLETE")), QStringLiteral("PERCENT-COMPLETE:100"));
    TCalendar back;
    back.LoadFromBytes(calendar.StoreToBytes());
    ASSERT_EQ(back.ToDos.size(), 1u);
    EXPECT_NEAR(back.ToDos[0]->EndTime.Value(), t->EndTime.Value(), 1e-8);
    EXPECT_NEAR(back.ToDos[0]->Completed.Value(), t->Completed.Value(), 1e-8);
    // The status was not set on the original object. The writer derived it from the completion
    // time, and the reader takes it from the file.
    EXPECT_EQ(back.ToDos[0]->Status, QStringLiteral("COMPLETED"));
    // Older files wrote the due time as DTEND.
    TCalendar old;
    old.LoadFromBytes(Doc({"BEGIN:VTODO", "UID:2", "DTEND;VALUE=DATE:20260410", "END:VTODO"}));
    ASSERT_EQ(old.ToDos.size(), 1u);
    EXPECT_EQ(old.ToDos[0]->EndTime, TDateTime::EncodeDate(2026, 4, 10));
}

// The offsets a VTIMEZONE gives, by RFC 5545 3.6.5 and 3.3.10 for the
// yearly BYMONTH/BYDAY rules the writer uses, or its listed onsets.
int ReaderOffsetFromZone(const QStringList& Zone, const QDateTime& UTC) {
    // One change of offset: the instant in milliseconds since 1970 UTC, and the offsets before and
    // after it in seconds east of UTC.
    struct TOnset {
        qint64 At;
        int From, To;
    };
    std::vector<TOnset> onsets;
    // Turns "+0100" into 3600 and "-0500" into -18000. The sign is applied to hours and minutes
    // together, so "-0330" is -12600 and not -3 hours plus 30 minutes.
    auto offset = [](const QString& v) {
        const int sign = v.startsWith(u'-') ? -1 : 1;
        return sign * (v.mid(1, 2).toInt() * 3600 + v.mid(3, 2).toInt() * 60);
    };
    // Collected line by line and used at the END of the sub-component, so the properties may come
    // in any order within it.
    QString start, from, to, rule;
    for (const QString& line : Zone) {
        const QString name = line.section(u':', 0, 0), value = line.section(u':', 1);
        if (name == QLatin1String("DTSTART")) start = value;
        if (name == QLatin1String("TZOFFSETFROM")) from = value;
        if (name == QLatin1String("TZOFFSETTO")) to = value;
        if (name == QLatin1String("RRULE")) rule = value;
        // Lines up to the END just fill the variables. What follows runs once for a STANDARD or
        // DAYLIGHT part, when its values are complete.
        if (line != QLatin1String("END:STANDARD") && line != QLatin1String("END:DAYLIGHT")) continue;
        const QDateTime first = QDateTime::fromString(start, QStringLiteral("yyyyMMdd'T'HHmmss"));
        // An onset is stated in the wall time that holds before the change, so the old offset is
        // subtracted. A change at 02:00 with TZOFFSETFROM +0100 happens at 01:00 UTC. Reading the
        // wall time as UTC first keeps the machine's own zone out of the sum.
        auto onset = [&](const QDate& d) {
            const QDateTime wall(d, first.time(), QTimeZone::utc());
            onsets.push_back({wall.toMSecsSinceEpoch() - qint64(offset(from)) * 1000, offset(from), offset(to)});
        };
        if (rule.isEmpty()) {
            onset(first.date());
        } else {
            int month = 0, nth = 0, weekday = 0;
            for (const QString& part : rule.split(u';')) {
                if (part.startsWith(QLatin1String("BYMONTH="))) month = part.mid(8).toInt();
                if (part.startsWith(QLatin1String("BYDAY="))) {
                    const QString day = part.mid(6);
                    // "-1SU" gives nth -1 and weekday 7, "2SU" gives 2 and 7. The list starts with
                    // Monday and one is added, to match QDate::dayOfWeek, where Monday is 1 and
                    // Sunday 7.
                    nth = day.left(day.size() - 2).toInt();
                    weekday = QStringList{"MO", "TU", "WE", "TH", "FR", "SA", "SU"}.indexOf(day.right(2)) + 1;
                }
            }
            // The rule is spelled out year by year up to 2040, well past the dates the tests ask
            // about. A test with later dates would need a higher bound.
            for (int y = first.date().year(); y <= 2040; ++y) {
                // The search starts on the first of the month, or on its last day when counting
                // from the end, and walks to the wanted weekday. For March 2026, -1SU goes from
                // Tuesday the 31st back to the 29th, and 2SU finds Sunday the 1st and adds a week
                // to reach the 8th.
                QDate d(y, month, 1);
                if (nth < 0) d = QDate(y, month, d.daysInMonth());
                while (d.dayOfWeek() != weekday) d = d.addDays(nth < 0 ? -1 : 1);
                if (nth > 1) d = d.addDays(7 * (nth - 1));
                onset(d);
            }
        }
        // The next sub-component may have no RRULE. A rule left over from this one would turn its
        // single onset into a yearly series.
        rule.clear();
    }
    // STANDARD and DAYLIGHT onsets were gathered part by part and must be interleaved by time,
    // because the loop below lets the last onset not after the moment decide.
    std::sort(onsets.begin(), onsets.end(), [](const TOnset& a, const TOnset& b) { return a.At < b.At; });
    // Before the first onset the offset it changes from.
    int result = onsets.empty() ? 0 : onsets.front().From;
    // The comparison includes equality, so the new offset holds from the very instant of the
    // change.
    for (const TOnset& o : onsets)
        if (o.At <= UTC.toMSecsSinceEpoch()) result = o.To;
    return result;
}

// A repeating timed event in the zone's wall time: the zone written with it
// must give the same offsets as the zone itself, every day for 24 months.
TEST_F(ICalReaderTest, aTimedSeriesCarriesItsZoneAndTheZonesRules) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        UseZone(zone);
        TCalendar calendar;
        TCalendarEvent* e = calendar.AddEvent();
        e->UID = QStringLiteral("s1");
        // Lies in winter time in both zones, and the series runs on into summer time. One fixed
        // offset could not describe it.
        e->StartTime = TDateTime::Encode(2026, 3, 2, 18, 0);
        e->EndTime = TDateTime::Encode(2026, 3, 2, 19, 0);
        e->RepeatRule = QStringLiteral("FREQ=DAILY;UNTIL=20280301T235959Z");
        e->TimeZoneID = QString::fromLatin1(zone);
        // An excluded day after the change to summer time in both zones. It must be written at the
        // same wall hour as the series, 18:00, although its UTC hour differs from that of the
        // first occurrence.
        e->ExDates = {TDateTime::Encode(2026, 4, 6, 18, 0)};
        const vexatest::TICalDocument doc = Checked(calendar);
        const QStringList event = doc.Component(QStringLiteral("VEVENT"));
        const QString tzid = QStringLiteral(";TZID=") + QString::fromLatin1(zone) + u':';
        // The wall time appears unconverted beside the zone's name, without a Z. Written in UTC, a
        // daily series would shift by an hour at the change.
        EXPECT_EQ(doc.Property(event, QStringLiteral("DTSTART")), QStringLiteral("DTSTART") + tzid + "20260302T180000");
        EXPECT_EQ(doc.Property(event, QStringLiteral("DTEND")), QStringLiteral("DTEND") + tzid + "20260302T190000");
        EXPECT_EQ(doc.Property(event, QStringLiteral("EXDATE")), QStringLiteral("EXDATE") + tzid + "20260406T180000");
        const QStringList vtimezone = doc.Component(QStringLiteral("VTIMEZONE"));
        // Stops here when no zone was written. ReaderOffsetFromZone gives 0 for an empty list, so
        // the loop below would otherwise report hundreds of useless failures.
        ASSERT_FALSE(vtimezone.isEmpty()) << zone;
        const QTimeZone tz(zone);
        // These 731 days take in four changes of each zone, two in spring and two in autumn.
        // Asking at 18:00 keeps clear of the hours around a change, where a wall time can be
        // missing or occur twice.
        for (QDate d(2026, 3, 2); d < QDate(2028, 3, 2); d = d.addDays(1)) {
            const QDateTime wall(d, QTime(18, 0), tz);
            EXPECT_EQ(ReaderOffsetFromZone(vtimezone, wall.toUTC()), tz.offsetFromUtc(wall)) << zone << " "
                                                                                            << ReaderStr(d.toString());
        }
        // Read back: the same instants and the same zone.
        TCalendar back;
        back.LoadFromBytes(calendar.StoreToBytes());
        ASSERT_EQ(back.Events.size(), 1u);
        EXPECT_NEAR(back.Events[0]->StartTime.Value(), e->StartTime.Value(), 1e-8) << zone;
        EXPECT_EQ(back.Events[0]->TimeZoneID, QString::fromLatin1(zone));
        ASSERT_EQ(back.Events[0]->ExDates.size(), 1u);
        EXPECT_NEAR(back.Events[0]->ExDates[0].Value(), e->ExDates[0].Value(), 1e-8);
        // Compares two writings in the same run, so it also notices a property that was read but
        // not kept, even one without a check of its own here.
        EXPECT_EQ(back.StoreToBytes(), calendar.StoreToBytes());
    }
}

// An event without a zone in floating time: the same local hour wherever it
// is read, its end, deleted and changed occurrences alike; read back as such.
TEST_F(ICalReaderTest, floatingTimesAreWrittenWithoutZoneAndReadBackAsSuch) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        UseZone(zone);
        TCalendar calendar;
        TCalendarEvent* e = calendar.AddEvent();
        e->UID = QStringLiteral("f1");
        // The day before Berlin changes to summer time, so the excluded and moved days further
        // down fall after it. New York has changed earlier, and both zones must still give
        // identical text.
        e->StartTime = TDateTime::Encode(2026, 3, 28, 18, 0);
        e->EndTime = TDateTime::Encode(2026, 3, 28, 19, 30);
        // UNTIL has no Z, since it takes the same form as the floating start.
        e->RepeatRule = QStringLiteral("FREQ=DAILY;UNTIL=20260405T235959");
        e->FloatingTime = true;
        e->ExDates = {TDateTime::Encode(2026, 3, 30, 18, 0)};
        // A changed occurrence is an event of its own with the same UID. Its recurrence id names
        // the original time, 18:00, while its start is the new one, 20:00.
        TCalendarEvent* moved = calendar.AddEvent();
        moved->UID = e->UID;
        moved->FloatingTime = true;
        moved->SetRecurrenceIDAsDateTime(TDateTime::Encode(2026, 3, 31, 18, 0));
        moved->StartTime = TDateTime::Encode(2026, 3, 31, 20, 0);
        moved->EndTime = TDateTime::Encode(2026, 3, 31, 21, 0);
        const vexatest::TICalDocument doc = Checked(calendar);
        // No time in the document names a zone, so none may be described.
        EXPECT_TRUE(doc.Component(QStringLiteral("VTIMEZONE")).isEmpty()) << zone;
        // Event is the position among the VEVENT components, 0 for the series and 1 for the moved
        // occurrence. The expected lines do not depend on the zone of the loop.
        const struct {
            int Event;
            const char* Name;
            const char* Line;
        } lines[] = {{0, "DTSTART", "DTSTART:20260328T180000"}, {0, "DTEND", "DTEND:20260328T193000"},
                     {0, "EXDATE", "EXDATE:20260330T180000"},   {1, "DTSTART", "DTSTART:20260331T200000"},
                     {1, "RECURRENCE-ID", "RECURRENCE-ID:20260331T180000"}};
        for (const auto& l : lines)
            EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT"), l.Event), QLatin1String(l.Name)),
                      QLatin1String(l.Line))
                << zone;
        TCalendar back;
        back.LoadFromBytes(calendar.StoreToBytes());
        ASSERT_EQ(back.Events.size(), 2u);
        // The missing Z and TZID are all that marks the time as floating in the file, so the
        // reader has to set the switch from them and leave the zone name empty.
        EXPECT_TRUE(back.Events[0]->FloatingTime);
        EXPECT_TRUE(back.Events[0]->TimeZoneID.isEmpty());
        EXPECT_NEAR(back.Events[0]->StartTime.Value(), e->StartTime.Value(), 1e-8) << zone;
        EXPECT_NEAR(back.Events[0]->EndTime.Value(), e->EndTime.Value(), 1e-8) << zone;
        ASSERT_EQ(back.Events[0]->ExDates.size(), 1u);
        EXPECT_NEAR(back.Events[0]->ExDates[0].Value(), e->ExDates[0].Value(), 1e-8);
        EXPECT_NEAR(back.Events[1]->RecurrenceIDAsDateTime().Value(), TDateTime::Encode(2026, 3, 31, 18, 0).Value(),
                    1e-8);
        EXPECT_EQ(back.StoreToBytes(), calendar.StoreToBytes());
        // A UTC or zoned start is not floating.
        TCalendar utc;
        // The start differs from the floating form just by its Z, which is enough to fix it to an
        // instant.
        utc.LoadFromBytes(Doc({"BEGIN:VEVENT", "UID:u", "DTSTAMP:20260101T000000Z", "DTSTART:20260328T170000Z",
                               "END:VEVENT"}));
        ASSERT_EQ(utc.Events.size(), 1u);
        EXPECT_FALSE(utc.Events[0]->FloatingTime);
    }
}

// Wall times keep their second before 1970 too, where instants count back.
TEST_F(ICalReaderTest, wallTimesBefore1970KeepTheirSecond) {
    UseZone("Europe/Berlin");
    // Runs once with the zone named and once floating, as the two are written in different forms.
    for (const bool floating : {false, true}) {
        TCalendar calendar;
        TCalendarEvent* e = calendar.AddEvent();
        e->UID = QStringLiteral("old");
        // Seconds 6 and 59 are not round on purpose. A negative count of seconds that is rounded
        // towards zero, or a fraction of a day cut off on the wrong side, would show as 5, 7 or
        // 58.
        e->StartTime = TDateTime::Encode(1962, 12, 27, 4, 4, 6);
        e->EndTime = TDateTime::Encode(1962, 12, 27, 5, 0, 59);
        e->RepeatRule = QStringLiteral("FREQ=YEARLY");
        e->TimeZoneID = floating ? QString() : QStringLiteral("Europe/Berlin");
        e->FloatingTime = floating;
        const vexatest::TICalDocument doc = Checked(calendar);
        const QStringList event = doc.Component(QStringLiteral("VEVENT"));
        const QString zone = floating ? QString() : QStringLiteral(";TZID=Europe/Berlin");
        EXPECT_EQ(doc.Property(event, QStringLiteral("DTSTART")), "DTSTART" + zone + ":19621227T040406");
        EXPECT_EQ(doc.Property(event, QStringLiteral("DTEND")), "DTEND" + zone + ":19621227T050059");
        TCalendar back;
        back.LoadFromBytes(calendar.StoreToBytes());
        ASSERT_EQ(back.Events.size(), 1u);
        // A drift of one second on reading would change the second writing, even where the first
        // one was correct.
        EXPECT_EQ(back.StoreToBytes(), calendar.StoreToBytes());
    }
}

TEST_F(ICalReaderTest, changedOccurrencesNameTheirSeriesInstant) {
    TCalendar calendar;
    // The three events share one UID: the series, and two changed occurrences that name their
    // original time once with a zone and once in UTC. The last has no DTSTART and is loaded all
    // the same.
    calendar.LoadFromBytes(
        Doc({"BEGIN:VEVENT", "UID:s", "DTSTART;TZID=Europe/Berlin:20260302T180000", "RRULE:FREQ=DAILY",
             "EXDATE;VALUE=DATE:20260310,20260311", "END:VEVENT", "BEGIN:VEVENT", "UID:s",
             "RECURRENCE-ID;TZID=Europe/Berlin:20260401T180000", "DTSTART:20260401T170000Z", "END:VEVENT",
             "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20260402T160000Z", "END:VEVENT"}));
    ASSERT_EQ(calendar.Events.size(), 3u);
    // One EXDATE line with two comma-separated values gives two entries, and dates without a time
    // are accepted although the series has one.
    EXPECT_EQ(calendar.Events[0]->ExDates.size(), 2u);
    // The id is kept as text in UTC: 18:00 in Berlin on 1 April is 16:00 UTC. The zoned and the
    // UTC spelling thereby end up in the same form and can be matched to the series.
    EXPECT_EQ(calendar.Events[1]->RecurrenceID, QStringLiteral("20260401T160000Z"));
    EXPECT_NEAR(calendar.Events[1]->RecurrenceIDAsDateTime().Value(), TDateTime::Encode(2026, 4, 1, 18, 0).Value(), 1e-8);
    // 16:00 UTC read as local time is 18:00 in Berlin, the hour at which the series takes place.
    EXPECT_NEAR(calendar.Events[2]->RecurrenceIDAsDateTime().Value(), TDateTime::Encode(2026, 4, 2, 18, 0).Value(), 1e-8);
}

// What the writer could not give back as read is left out when reading:
// times before 1901, control characters, attendee parameters off the
// grammar, a DTSTAMP that is no time.
TEST_F(ICalReaderTest, whatCannotBeWrittenAgainIsLeftOutOnReading) {
    TCalendar calendar;
    // The literal "a\x01" "b" is in two pieces because b is a hexadecimal digit and would
    // otherwise become part of the escape.
    calendar.LoadFromBytes(Event({QStringLiteral("UID:a\x01" "b"), QStringLiteral("DTSTART:18991221T030404Z"),
                                  QStringLiteral("DURATION:-P1D"), QStringLiteral("DTSTAMP:yesterday"),
                                  QStringLiteral("SUMMARY:x\x02y\tz"), QStringLiteral("CATEGORIES:a\x03,b"),
                                  QStringLiteral("ATTENDEE;;X=\"\";TZID=Europe/Berlin;Y=a\"b;CN=Jo:mailto:j\x04o@x"),
                                  QStringLiteral("BEGIN:VALARM"), QStringLiteral("TRIGGER:-P400D"), QStringLiteral("END:VALARM")}));
    ASSERT_EQ(calendar.Events.size(), 1u);
    const TCalendarEvent& e = *calendar.Events[0];
    EXPECT_EQ(e.UID, QStringLiteral("ab"));
    // The start from 1899 is dropped, not moved to the earliest allowed date. The end would follow
    // from start and duration, so it is empty as well.
    EXPECT_TRUE(e.StartTime.IsEmpty());
    EXPECT_TRUE(e.GetEndTime().IsEmpty());
    // An unreadable stamp is replaced by the current time. The clock is pinned by SetUp, so the
    // tolerance of about a tenth of a second does not depend on how fast the test runs.
    EXPECT_NEAR(e.FDTStamp.Value(), TDateTime::Now().Value(), 1e-6);
    // The control character goes and the tab stays.
    EXPECT_EQ(e.Summary, QStringLiteral("xy\tz"));
    EXPECT_EQ(e.Categories, QStringList({"a", "b"}));
    ASSERT_EQ(e.Participants.size(), 1u);
    // The open quote of Y runs to the value: CN goes with it.
    EXPECT_EQ(e.Participants[0]->FParams, QStringLiteral("X=\"\""));
    EXPECT_EQ(e.Participants[0]->MailTo, QStringLiteral("jo@x"));
    // A trigger 400 days before the event is not kept and reads as 0, at the start of the event.
    // The alarm itself remains.
    EXPECT_EQ(e.Alarms[0]->Trigger, 0);
    // Closes the circle: after everything above was left out, the rest can be written as a
    // document without errors.
    Checked(calendar);
}

// The checker is no rubber stamp: each line breaks one rule of RFC 5545.
TEST_F(ICalReaderTest, theCheckerRejectsKnownBadDocuments) {
    // A complete, valid document with "%" where the lines under test go. It already holds a UID
    // and a DTSTAMP, so an extra "UID:2" is wrong for being the second one.
    const QByteArray good = "BEGIN:VCALENDAR\r\nPRODID:-//x//y\r\nVERSION:2.0\r\nMETHOD:PUBLISH\r\n"
                            "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n%\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // These must pass first, so that a rejection further down is due to the inserted line and not
    // to the frame. They also show UNTIL in the form of its DTSTART: a date with a date, floating
    // with floating, UTC with UTC.
    for (const char* line : {"SUMMARY:ok", "DTSTART;VALUE=DATE:20260101\r\nRRULE:FREQ=DAILY;UNTIL=20260105",
                             "DTSTART:20260101T100000\r\nRRULE:FREQ=DAILY;UNTIL=20260105T235959;INTERVAL=1",
                             "DTSTART:20260101T100000Z\r\nRRULE:UNTIL=20260105T225959Z;FREQ=DAILY"}) {
        // A copy for this round, because replace changes the array in place and the "%" is needed
        // again for the next line.
        QByteArray bytes = good;
        const vexatest::TICalDocument doc = vexatest::CheckICalDocument(bytes.replace("%", line), false);
        EXPECT_TRUE(doc.Errors.isEmpty()) << line << ": " << ReaderStr(doc.Errors.join(u'\n'));
    }
    // One fault to an entry. The long SUMMARY has 77 octets with its name, two over the limit of
    // 75 for an unfolded line. The zoned DTSTART is wrong because no VTIMEZONE defines its TZID,
    // and the last UNTIL entries differ in form from their DTSTART.
    const char* const bad[] = {
        "SUMMARY:bare LF\nX-A:1",
        "SUMMARY:a control \x01 character",
        "SUMMARY:" "123456789012345678901234567890123456789012345678901234567890123456789",
        "SUMMARY:\xC3",
        "X-Y;P=a,b\"c:1",
        "ATTENDEE;CN=\"open:mailto:a@b",
        "ATTENDEE;CN=a,b;c:mailto:x",
        "SUM MARY:x",
        ";X=1:x",
        "X-A;=1:x",
        "X-A;B:x",
        "SUMMARY:bad \\x escape",
        "SUMMARY:a\\; b, c",
        "DESCRIPTION:a;b",
        "BEGIN:VALARM\r\nBEGIN:VALARM\r\nEND:VALARM\r\nEND:VALARM",
        "BEGIN:STANDARD\r\nEND:STANDARD",
        "END:VTODO",
        "DTSTART;VALUE=DATE:20260101\r\nDTEND:20260101T100000Z",
        "DTSTART;TZID=Europe/Berlin:20260101T100000",
        "DTEND:20260101T100000Z\r\nDURATION:PT1H",
        "DTSTART;VALUE=DATE:20260101\r\nRRULE:FREQ=DAILY;UNTIL=20260105T235959Z",
        "DTSTART:20260101T100000Z\r\nRRULE:FREQ=DAILY;UNTIL=20260105T235959",
        "DTSTART:20260101T100000\r\nRRULE:FREQ=DAILY;UNTIL=20260105T235959Z",
        "DTSTART:20260101T100000Z\r\nRRULE:FREQ=DAILY;UNTIL=20260105",
        "UID:2",
        "BEGIN:VCALENDAR\r\nEND:VCALENDAR",
    };
    // Asks for at least one error, not for a certain one. An entry that breaks a second rule by
    // accident would hide a check that no longer works, so new entries should be wrong in one
    // respect only.
    for (const char* line : bad) {
        QByteArray bytes = good;
        const vexatest::TICalDocument doc = vexatest::CheckICalDocument(bytes.replace("%", line), false);
        EXPECT_FALSE(doc.Errors.isEmpty()) << line;
    }
    // The same zone twice, differing in TZOFFSETFROM alone. The signed offset must pass, which
    // also shows that a TZID defined in the document is accepted; the one without a sign must
    // fail.
    for (const char* from : {"+0100", "430100"}) {
        QByteArray zone = good;
        zone.replace("BEGIN:VEVENT", QByteArray("BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                                "TZOFFSETFROM:") +
                                         from + "\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT");
        // Compares two truth values: no errors exactly when the offset starts with a plus.
        EXPECT_EQ(vexatest::CheckICalDocument(zone.replace("%", "DTSTART;TZID=Z:20260101T100000"), false).Errors.isEmpty(),
                  from[0] == '+')
            << from;
    }
    QByteArray todo = good;
    // The first replacement changes BEGIN and END together, so the component stays balanced and
    // DTEND is the one thing wrong: a to-do has DUE instead.
    todo.replace("VEVENT", "VTODO").replace("%", "DTEND:20260101T100000Z");
    EXPECT_FALSE(vexatest::CheckICalDocument(todo, false).Errors.isEmpty());
    // Without its VERSION line the document must fail, although the inserted "X:1" is harmless.
    EXPECT_FALSE(vexatest::CheckICalDocument(QByteArray(good).replace("VERSION:2.0\r\n", "").replace("%", "X:1"),
                                             false)
                     .Errors.isEmpty());
}

} // namespace
} // namespace iCal
