// The iCalendar writer on documents built in code: folding by octets,
// escapes, quoted parameters, value types and the method's own lines.
#include "core/settings/Diagnostics.h"
#include "testing/ZoneScope.h"
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"
#include "core/formats/ICalendar.h"
#include "testing/ICalDocumentChecks.h"
#include "testing/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cstdlib>
#include <optional>
#include <string>

// Inside the model's namespace: its names without qualification, and no
// using-directive that would leak into the other files of a unity batch.
namespace iCal {
namespace {

// Berlin wall time for the test, the previous zone afterwards.
class ICalWriterTest : public ::testing::Test {
protected:
    // With zone and clock both fixed, the expected UTC texts hold on any machine, and two writes
    // of one calendar cannot differ by the time that passed between them.
    void SetUp() override {
        FZone.emplace("Europe/Berlin");
        TDateTime::SetClockForTesting(TDateTime::Encode(2024, 5, 10, 9, 30));
    }
    // The test clock is static, so a clock left set would reach every later test in the same
    // process. The zone goes back here as well, at a known point, and not only when the fixture is
    // destroyed.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        FZone.reset();
    }
    static void SetZone(const char* Zone) { vexatest::TZoneScope::Set(Zone); }
    // Stores the calendar, runs the general format checks over the bytes and returns the parsed
    // document for closer questions. The check is an EXPECT because googletest's fatal assertions
    // need a function returning void; a test therefore goes on with the document even after format
    // errors.
    static vexatest::TICalDocument Written(TCalendar& calendar, bool organizerKnown = true) {
        vexatest::TICalDocument doc = vexatest::CheckICalDocument(calendar.StoreToBytes(), organizerKnown);
        EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
        return doc;
    }
    // The calendar keeps the event, so the pointer is good only while the calendar lives. An end
    // of 0 stands for no end. Each event gets the same UID, so a test that needs two events has to
    // change one of them.
    static TCalendarEvent* Event(TCalendar& calendar, TDateTime start, TDateTime end) {
        TCalendarEvent* e = calendar.AddEvent();
        e->UID = QStringLiteral("42");
        e->StartTime = start;
        e->EndTime = end;
        return e;
    }
    // Constructing the scope is what changes the zone. The optional lets SetUp and TearDown choose
    // the moment instead of the fixture's constructor and destructor.
    std::optional<vexatest::TZoneScope> FZone;
};

TEST_F(ICalWriterTest, foldsLongLinesAtSeventyFiveOctetsAndUnfoldingRestoresThem) {
    TCalendar calendar;
    TCalendarEvent* e =
        Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), TDateTime::Encode(2024, 3, 15, 10, 30));
    e->Summary = QString(180, u'x');
    const vexatest::TICalDocument doc = Written(calendar);
    EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT")), QStringLiteral("SUMMARY")),
              QStringLiteral("SUMMARY:") + QString(180, u'x'));
    // The name and its colon take 8 octets, which leaves 67 for the first line. Each continuation
    // spends one octet on its leading blank and carries 74, so 180 characters split into 67, 74
    // and 39.
    const QStringList physical = QString::fromUtf8(calendar.StoreToBytes()).split(QStringLiteral("\r\n"));
    const qsizetype at = physical.indexOf(QStringLiteral("SUMMARY:") + QString(67, u'x'));
    // The two checks below index relative to this position, so a missing first line has to end the
    // test here.
    ASSERT_GE(at, 0);
    EXPECT_EQ(physical[at + 1], u' ' + QString(74, u'x'));
    EXPECT_EQ(physical[at + 2], u' ' + QString(39, u'x'));
}

TEST_F(ICalWriterTest, foldingNeverCutsAMultibyteCharacter) {
    // Two-, three- and four-octet characters at every offset of the cut.
    for (int lead = 0; lead < 4; ++lead) {
        TCalendar calendar;
        TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
        // The repeated group is 2 + 3 + 4 = 9 octets long, and each lead letter moves it one octet
        // against the cut. The first line has room for 67 octets of text: with no lead that is
        // seven groups and 4 octets, a cut inside the euro sign; with two leads it falls between
        // characters, with three inside the ü.
        QString text = QString(lead, u'a');
        for (int i = 0; i < 40; ++i)
            text += QString::fromUtf8("ü€😀");
        e->Summary = text;
        e->Description = QString::fromUtf8("Grüße\r\naus Köln; dem 😀, und \\ so");
        const vexatest::TICalDocument doc = Written(calendar);
        const QStringList event = doc.Component(QStringLiteral("VEVENT"));
        EXPECT_EQ(doc.Property(event, QStringLiteral("SUMMARY")),
                  QStringLiteral("SUMMARY:") + text);
        // The property comes back unfolded but still escaped, so the expected text shows the CR LF
        // as one \n and a backslash before the semicolon, the comma and the backslash itself.
        EXPECT_EQ(doc.Property(event, QStringLiteral("DESCRIPTION")),
                  QString::fromUtf8("DESCRIPTION:Grüße\\naus Köln\\; dem 😀\\, und \\\\ so"));
    }
}

TEST_F(ICalWriterTest, storedBytesAreTheFoldedLinesOfWriteLines) {
    // The bytes fold while they are encoded; they must be the document's
    // lines exactly: lengths on either side of each cut, US-ASCII and not,
    // a non-ASCII character just past a cut, a lone surrogate, a to-do.
    const QString lone(QChar(0xD83D));
    // 67 characters fill the first SUMMARY line exactly and 141 = 67 + 74 fill two, so the
    // neighbours of both lengths are tried. LOCATION is one letter longer, which moves its cuts by
    // one octet: there 66 is the length that just fits.
    const QString summaries[] = {
        QString(66, u'a'),
        QString(67, u'a'),
        QString(68, u'a'),
        QString(141, u'a'),
        QString(142, u'a'),
        QString(143, u'a'),
        QString(300, u'a'),
        QString(67, u'a') + QString::fromUtf8("ü"),
        QString(141, u'a') + QString::fromUtf8("€b"),
        QString(80, u'a') + QString::fromUtf8("😀") + QString(80, u'b'),
        QString(20, u'a') + lone + QString(90, u'b'),
        QString::fromUtf8("kurz ü"),
    };
    for (const QString& summary : summaries) {
        TCalendar calendar;
        TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
        e->Summary = summary;
        e->Location = summary;
        TCalendarToDo* todo = calendar.AddToDo();
        todo->UID = QStringLiteral("7");
        // Doubling the text gives the to-do other fold positions than the event has for the same
        // input.
        todo->Description = summary + summary;
        // The two ways of writing run on the same calendar, one after the other. WriteLines leaves
        // its result in FStrings, already folded and without line ends, hence the CR LF added to
        // each line below. A lone surrogate has no valid UTF-8 form, so equality also demands that
        // both ways encode it alike.
        const QByteArray stored = calendar.StoreToBytes();
        calendar.WriteLines();
        QByteArray joined;
        for (const QString& line : calendar.FStrings)
            joined += line.toUtf8() + "\r\n";
        EXPECT_EQ(stored, joined) << summary.toStdString();
        // The last line needs its CR LF too; it is a terminator, not a separator between lines.
        EXPECT_TRUE(stored.endsWith("END:VCALENDAR\r\n"));
    }
}

// The lines a CalDAV item or an invitation reply writes by themselves are
// the bytes a document of the same lines stores.
TEST_F(ICalWriterTest, linesWrittenAloneAreTheBytesTheDocumentStores) {
    TCalendar calendar;
    TCalendarEvent* e =
        Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), TDateTime::Encode(2024, 3, 15, 10, 30));
    e->Summary = QString::fromUtf8("Grüße ") + QString(90, u'x');
    e->Description = QString(40, u'y') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(30);
    e->Organizer = QStringLiteral("Doe, Jane");
    e->OrganizerEMail = QStringLiteral("jane@example.org");
    e->AddParticipant()->MailTo = QStringLiteral("ann@example.org");
    calendar.WriteLines();
    // Undoes the folding: a line that starts with a blank continues the one before it, and exactly
    // one blank is removed, so blanks belonging to the text survive. The first line must not start
    // with a blank, or last() would be called on an empty list; a document opens with
    // BEGIN:VCALENDAR.
    QStringList unfolded;
    for (const QString& l : calendar.FStrings) {
        if (l.startsWith(u' ')) unfolded.last() += l.mid(1);
        else unfolded << l;
    }
    // ICalLinesText takes whole, unfolded lines and folds them itself, which is why FStrings is
    // not passed as it stands.
    EXPECT_EQ(ICalLinesText(unfolded).toUtf8(), calendar.StoreToBytes());
    EXPECT_TRUE(unfolded.contains(QStringLiteral("ORGANIZER;CN=\"Doe, Jane\":mailto:jane@example.org")));
    EXPECT_EQ(ICalOrganizerLine(QStringLiteral("Doe, Jane"), QStringLiteral("jane@example.org")),
              QStringLiteral("ORGANIZER;CN=\"Doe, Jane\":mailto:jane@example.org"));
    // Without a name the CN parameter is left out altogether. Without an address the result is an
    // empty string, so a caller has to check before adding the line to a document.
    EXPECT_EQ(ICalOrganizerLine(QString(), QStringLiteral("jane@example.org")),
              QStringLiteral("ORGANIZER:mailto:jane@example.org"));
    EXPECT_TRUE(ICalOrganizerLine(QStringLiteral("Jane"), QString()).isEmpty());
    EXPECT_EQ(ICalAttendeeLine(QString(), QStringLiteral("ann@example.org")),
              QStringLiteral("ATTENDEE:mailto:ann@example.org"));
    // The parameters are passed without a leading semicolon; the function puts one in only when
    // there are any.
    EXPECT_EQ(ICalAttendeeLine(QStringLiteral("PARTSTAT=ACCEPTED"), QStringLiteral("ann@example.org")),
              QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@example.org"));
}

TEST_F(ICalWriterTest, keptPropertiesAreEscapedAsTextUnlessTheirValueTypeSaysOtherwise) {
    // With no VALUE parameter the content counts as text and is escaped. VALUE=TEXT says the same
    // outright, while under URI or DATE-TIME a comma stays as it is, since a backslash would alter
    // the value.
    EXPECT_EQ(ICalKeptPropertyLine(QStringLiteral("X-NOTE:a, b; c\\d\r\ne")),
              QStringLiteral("X-NOTE:a\\, b\\; c\\\\d\\ne"));
    EXPECT_EQ(ICalKeptPropertyLine(QStringLiteral("X-NOTE;VALUE=TEXT:a,b")), QStringLiteral("X-NOTE;VALUE=TEXT:a\\,b"));
    // The colon in the quoted title must not be taken for the start of the value, or the VALUE
    // parameter behind it would be missed and the comma escaped.
    EXPECT_EQ(ICalKeptPropertyLine(QStringLiteral("X-PLACE;X-TITLE=\"a:b\";VALUE=URI:geo:1,2")),
              QStringLiteral("X-PLACE;X-TITLE=\"a:b\";VALUE=URI:geo:1,2"));
    EXPECT_EQ(ICalKeptPropertyLine(QStringLiteral("X-WHEN;VALUE=DATE-TIME:20240101T100000Z")),
              QStringLiteral("X-WHEN;VALUE=DATE-TIME:20240101T100000Z"));
    // The CR LF of every physical line, a line of exactly 75 octets unfolded.
    QString out;
    AppendICalLine(out, QString(75, u'z'));
    EXPECT_EQ(out, QString(75, u'z') + QStringLiteral("\r\n"));
    // AppendICalLine adds to what the string already holds, so it has to be emptied between the
    // two lengths. 75 octets still fit on one line; the 76th moves to a continuation behind its
    // blank.
    out.clear();
    AppendICalLine(out, QString(76, u'z'));
    EXPECT_EQ(out, QString(75, u'z') + QStringLiteral("\r\n z\r\n"));
}

TEST_F(ICalWriterTest, textEscapesOnlyBackslashSemicolonCommaAndLineBreaks) {
    // CR LF, a lone CR and a lone LF each become a single \n; replacing CR and LF separately would
    // turn one line break into two. Colons and double quotes stay bare in text values, unlike in
    // parameters.
    const struct {
        const char* Text;
        const char* Escaped;
    } cases[] = {
        {"a,b;c\\d", "a\\,b\\;c\\\\d"},
        {"one\r\ntwo\rthree\nfour", "one\\ntwo\\nthree\\nfour"},
        {"say \"hi\": now", "say \"hi\": now"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeICalText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Escaped)) << c.Text;
    EXPECT_EQ(MakeICalTextLine(QStringLiteral("LOCATION"), QStringLiteral("Room 1, left")),
              QStringLiteral("LOCATION:Room 1\\, left"));
    // The result is empty for pure ASCII and otherwise starts with its own semicolon, so it can be
    // put straight behind a property name.
    EXPECT_EQ(ICalCharsetParam(QStringLiteral("plain")), QString());
    EXPECT_EQ(ICalCharsetParam(QString::fromUtf8("café")), QStringLiteral(";CHARSET=UTF-8"));
}

TEST_F(ICalWriterTest, quotedParametersCarryNoEscapes) {
    TCalendar calendar;
    calendar.AsRequest = true;
    TCalendarEvent* e =
        Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), TDateTime::Encode(2024, 3, 15, 10, 0));
    // Inside a quoted parameter there is no escape for a double quote, and one left in would end
    // the value early. It is written as an apostrophe, while commas and semicolons need only the
    // surrounding quotes.
    e->Organizer = QStringLiteral("Doe, John \"JD\"; boss");
    e->OrganizerEMail = QStringLiteral("john@example.org");
    TParticipant* p = e->AddParticipant();
    p->CommonName = QStringLiteral("Ann\tLee: \"A\", x");
    p->MailTo = QStringLiteral("ann@example.org");
    const vexatest::TICalDocument doc = Written(calendar);
    const QStringList event = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("ORGANIZER")),
              QStringLiteral("ORGANIZER;CN=\"Doe, John 'JD'; boss\":mailto:john@example.org"));
    EXPECT_EQ(
        doc.Property(event, QStringLiteral("ATTENDEE")),
        QStringLiteral("ATTENDEE;CN=\"Ann Lee: 'A', x\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:"
                       "mailto:ann@example.org"));
    EXPECT_EQ(doc.Property(event, QStringLiteral("SEQUENCE")), QStringLiteral("SEQUENCE:0"));
    // Read back, the parameters split outside the quotes.
    TParticipant back;
    // SetiCalStr takes the whole line, property name included. The name comes back in its written
    // form, with apostrophes and a blank for the tab, because the replacement cannot be undone.
    back.SetiCalStr(doc.Property(event, QStringLiteral("ATTENDEE")));
    EXPECT_EQ(back.CommonName, QStringLiteral("Ann Lee: 'A', x"));
    EXPECT_EQ(back.MailTo, QStringLiteral("ann@example.org"));
    // The quoted form alone: a tab is a blank there too, whatever else the text holds.
    const struct {
        // Each control character becomes one blank of its own, so CR LF gives two. The hex escape
        // ends before the y, which is no hex digit.
        const char16_t* Text;
        const char16_t* Quoted;
    } texts[] = {{u"a\tb", u"a b"}, {u"plain", u"plain"}, {u"say \"hi\"", u"say 'hi'"}, {u"x\x7Fy\r\n", u"x y  "}};
    for (const auto& t : texts)
        EXPECT_EQ(ICalQuotedParamText(QString::fromUtf16(t.Text)), QString::fromUtf16(t.Quoted));
}

TEST_F(ICalWriterTest, anAttendeeKeepsParametersItDoesNotKnow) {
    TParticipant p;
    // The unknown X-NUM keeps its value and its place in front. The role is rewritten in capitals,
    // the scheme in lower case, and the parameters the line lacks are added behind the ones it
    // has.
    p.SetiCalStr(QStringLiteral("ATTENDEE;X-NUM=3;ROLE=req-participant:MAILTO:bob@example.org"));
    EXPECT_EQ(p.MailTo, QStringLiteral("bob@example.org"));
    EXPECT_EQ(
        p.GetiCalStr(),
        QStringLiteral(
            "ATTENDEE;X-NUM=3;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:bob@example.org"));
    // A changed status or role replaces the value where the parameter already stands. Appending a
    // second PARTSTAT or ROLE would leave the reader two answers.
    p.PartStat = cpsDeclined;
    p.PartRole = cprOptional;
    EXPECT_EQ(
        p.GetiCalStr(),
        QStringLiteral(
            "ATTENDEE;X-NUM=3;ROLE=OPT-PARTICIPANT;PARTSTAT=DECLINED;RSVP=TRUE:mailto:bob@example.org"));
}

TEST_F(ICalWriterTest, aQuoteLeftOpenInAnAttendeeEndsAtTheLastColonOrTheLineIsLeftOut) {
    const struct {
        const char* Line;
        // Whether the line yields an attendee at all: SetiCalStr returns true and AddParticipant
        // returns a pointer, not null.
        bool Taken;
        const char* Name;
        const char* Address;
        TPartStat Stat;
        // The line written after reading, with the open quote closed. RSVP=TRUE is added only
        // where the status is NEEDS-ACTION, so the accepted and declined cases go without it.
        const char* Written;
    } cases[] = {
        {"ATTENDEE;CN=\"Jo:mailto:jo@x.org", true, "Jo", "jo@x.org", cpsNeedsAction,
         "ATTENDEE;CN=\"Jo\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:jo@x.org"},
        // A colon inside the open quote stays in the name.
        {"ATTENDEE;PARTSTAT=accepted;CN=\"Dr: Jo:MAILTO:jo@x.org", true, "Dr: Jo", "jo@x.org", cpsAccepted,
         "ATTENDEE;PARTSTAT=ACCEPTED;CN=\"Dr: Jo\";ROLE=REQ-PARTICIPANT:mailto:jo@x.org"},
        {"ATTENDEE;CN=\"Jo:jo@x.org", true, "Jo", "jo@x.org", cpsNeedsAction,
         "ATTENDEE;CN=\"Jo\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:jo@x.org"},
        // Only the last quote is open; the closed one before it keeps its colon.
        {"ATTENDEE;CN=\"a:b\";PARTSTAT=DECLINED;X-NOTE=\"open:mailto:a@b.c", true, "a:b", "a@b.c", cpsDeclined,
         "ATTENDEE;CN=\"a:b\";PARTSTAT=DECLINED;X-NOTE=\"open\";ROLE=REQ-PARTICIPANT:mailto:a@b.c"},
        // Closed quotes, as before.
        {"ATTENDEE;CN=\"Jo: x\":mailto:jo@x.org", true, "Jo: x", "jo@x.org", cpsNeedsAction,
         "ATTENDEE;CN=\"Jo: x\";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:jo@x.org"},
        {"ATTENDEE;CN=\"Jo mailto jo@x.org", false, "", "", cpsNeedsAction, ""},
        {"ATTENDEE;CN=\"a:b\"", false, "", "", cpsNeedsAction, ""},
        {"ATTENDEE;CN=Jo", false, "", "", cpsNeedsAction, ""},
    };
    QStringList log;
    // The sink writes into the local log by reference and has to be taken off before the function
    // returns. The checks up to that point are therefore all EXPECTs; an ASSERT would leave early
    // with the sink still pointing at a dead list.
    SetDiagnosticSink([&log](const QString&, const QString& text) { log << text; });
    TCalendar calendar;
    TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
    QStringList written;
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.Line);
        // Emptied for each line, so that the count below belongs to this case alone.
        log.clear();
        TParticipant p;
        EXPECT_EQ(p.SetiCalStr(line), c.Taken) << c.Line;
        // Every line goes through both entry points, the participant on its own and the event's
        // list. A refused line returns null here and must add nothing to the event, which the
        // comparison at the end confirms.
        TParticipant* added = e->AddParticipant(line);
        EXPECT_EQ(added != nullptr, c.Taken) << c.Line;
        // One line for SetiCalStr, one for AddParticipant.
        EXPECT_EQ(log.size(), c.Taken ? 0 : 2) << c.Line;
        if (!c.Taken) continue;
        EXPECT_EQ(p.CommonName, QString::fromUtf8(c.Name)) << c.Line;
        EXPECT_EQ(p.MailTo, QString::fromUtf8(c.Address)) << c.Line;
        EXPECT_EQ(p.PartStat, c.Stat) << c.Line;
        EXPECT_EQ(p.GetiCalStr(), QString::fromUtf8(c.Written)) << c.Line;
        written << QString::fromUtf8(c.Written);
    }
    SetDiagnosticSink({});
    // Only the lines that were taken reach the document, each well-formed.
    const vexatest::TICalDocument doc = Written(calendar);
    // Compares order and number as well as content, so an attendee that is lost, doubled or left
    // over from a refused line shows up.
    QStringList attendees;
    for (const QString& line : doc.Component(QStringLiteral("VEVENT")))
        if (line.startsWith(QLatin1String("ATTENDEE"))) attendees << line;
    EXPECT_EQ(attendees, written);
}

TEST_F(ICalWriterTest, anAttendeesNameComesBackAsItWasWritten) {
    // A backslash has no special meaning in a parameter value: it must be neither doubled when
    // written nor swallowed when read. The name ending in one is the sharpest case, as the
    // backslash then stands right before the closing quote and must not hide it.
    const char* names[] = {"Jo \\ Co", "C:\\Users\\jo", "Doe, John; Jr.", "trailing\\", "\\\\two"};
    for (const char* n : names) {
        TParticipant p;
        p.CommonName = QString::fromUtf8(n);
        p.MailTo = QStringLiteral("jo@x.org");
        const QString line = p.GetiCalStr();
        TParticipant back;
        ASSERT_TRUE(back.SetiCalStr(line)) << line.toStdString();
        EXPECT_EQ(back.CommonName, p.CommonName) << line.toStdString();
        // Writing the participant again gives the identical line, so repeated saving and loading
        // does not change it.
        EXPECT_EQ(back.GetiCalStr(), line);
    }
}

TEST_F(ICalWriterTest, fileNamesWithDelimitersAreQuoted) {
    const struct {
        const char* Name;
        const char* Param;
    } cases[] = {
        {"plain.txt", "FILENAME=plain.txt:"},
        {"a;b.txt", "FILENAME=\"a;b.txt\":"},
        {"c:d,e.txt", "FILENAME=\"c:d,e.txt\":"},
        {"say \"x\".txt", "FILENAME=\"say 'x'.txt\":"},
    };
    for (const auto& c : cases) {
        TCalendarAttachment a;
        // LoadFromData builds the complete property line in FStr, unfolded, with the content as
        // Base64: 3000 bytes become 4000 characters.
        a.LoadFromData(QByteArray(3000, 'z'), QString::fromUtf8(c.Name));
        // The expected texts include the colon, so they also show that the file name is the last
        // parameter. The failure message is cut short, since the line runs to over 4000
        // characters.
        EXPECT_TRUE(a.FStr.contains(QString::fromUtf8(c.Param))) << a.FStr.left(120).toStdString();
        // Finding the value depends on the quotes: the colon in c:d,e.txt comes before the one
        // that ends the parameters.
        EXPECT_EQ(GetICalValue(a.FStr), QString::fromLatin1(QByteArray(3000, 'z').toBase64()));
    }
    // A 3,000-byte file in one document: folded, every line within bounds.
    TCalendar calendar;
    TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
    e->ObjectAttachments.push_back(std::make_unique<TCalendarAttachment>());
    e->ObjectAttachments.back()->LoadFromData(QByteArray(3000, '\x7f'), QStringLiteral("a;b.bin"));
    const vexatest::TICalDocument doc = Written(calendar);
    // FStr is the unfolded line, so equality means that cutting it into many physical lines and
    // joining them again lost nothing.
    EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT")), QStringLiteral("ATTACH")),
              e->ObjectAttachments.back()->FStr);
}

TEST_F(ICalWriterTest, startAndEndShareOneValueType) {
    const TDateTime day = TDateTime::EncodeDate(2024, 3, 15);
    const struct {
        TDateTime Start, End;
        // In days, like the serials; 1.0 / 24 is one hour. It is used in the case that has no end
        // time.
        double Duration;
        const char* DTStart;
        const char* DTEnd;
    } cases[] = {
        // 22:00 to midnight: both in UTC, the midnight end too.
        {TDateTime(day + 22.0 / 24), TDateTime(day + 1.0), 0, "DTSTART:20240315T210000Z",
         "DTEND:20240315T230000Z"},
        // All day: dates, the end exclusive.
        {day, TDateTime(day + 1.0), 0, "DTSTART;VALUE=DATE:20240315", "DTEND;VALUE=DATE:20240316"},
        {day, day, 0, "DTSTART;VALUE=DATE:20240315", ""},
        // A midnight start with a time of day at the end stays a timed event.
        {day, TDateTime(day + 1.0 / 24), 0, "DTSTART:20240314T230000Z", "DTEND:20240315T000000Z"},
        // A duration becomes the end.
        {TDateTime(day + 9.5 / 24), 0, 1.0 / 24, "DTSTART:20240315T083000Z", "DTEND:20240315T093000Z"},
    };
    // The type has to be chosen from both values together. Midnight alone would be written as a
    // date, so the end of the 22:00 event has to follow its start and become 23:00 UTC, and the
    // midnight start with an end at 01:00 becomes 23:00 UTC of the day before.
    for (const auto& c : cases) {
        TCalendar calendar;
        TCalendarEvent* e = Event(calendar, c.Start, c.End);
        e->FDuration = c.Duration;
        const vexatest::TICalDocument doc = Written(calendar);
        const QStringList event = doc.Component(QStringLiteral("VEVENT"));
        EXPECT_EQ(doc.Property(event, QStringLiteral("DTSTART")), QLatin1String(c.DTStart));
        // An empty text means that DTEND is not compared in this case, not that it must be
        // missing. The event with equal dates is examined after the loop, where its end is the
        // next day.
        if (*c.DTEnd)
            EXPECT_EQ(doc.Property(event, QStringLiteral("DTEND")), QLatin1String(c.DTEnd)) << c.DTStart;
        // iCalendar forbids DTEND and DURATION in the same event, so the duration must be gone
        // once it has been turned into an end. Property returns an empty string for a line that is
        // absent.
        EXPECT_EQ(doc.Property(event, QStringLiteral("DURATION")), QString());
    }
    // Equal dates: an event lasts its day; the end of a to-do may be its start day.
    TCalendar calendar;
    Event(calendar, day, TDateTime(day.Value()))->FDuration = 0;
    calendar.Events.back()->EndTime = day;
    TCalendarToDo* todo = calendar.AddToDo();
    todo->UID = QStringLiteral("7");
    // The to-do gets the same pair of equal dates as the event, but its due date stays on the 15th
    // where the event's exclusive end moves to the 16th.
    todo->StartTime = day;
    todo->EndTime = day;
    const vexatest::TICalDocument doc = Written(calendar);
    EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT")), QStringLiteral("DTEND")),
              QStringLiteral("DTEND;VALUE=DATE:20240316"));
    // A to-do is due (RFC 5545 allows no DTEND in a VTODO).
    EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VTODO")), QStringLiteral("DUE")),
              QStringLiteral("DUE;VALUE=DATE:20240315"));
}

TEST_F(ICalWriterTest, valuesAndDurations) {
    EXPECT_EQ(DurationToICal(1.5), QStringLiteral("P1DT12H"));
    // The sign stands before the P and covers the whole span. Zero is written as PT0S because a P
    // needs at least one unit behind it.
    EXPECT_EQ(DurationToICal(-15.0 / 1440), QStringLiteral("-PT15M"));
    EXPECT_EQ(DurationToICal(8 + 2.0 / 24), QStringLiteral("P1W1DT2H"));
    EXPECT_EQ(DurationToICal(0), QStringLiteral("PT0S"));
    // DateTimeToICal picks the form from the value itself: a date with a time of day becomes a UTC
    // time, a date at midnight a plain date, and a small serial such as 1.5 a duration. Code that
    // needs a midnight written as a time cannot rely on it.
    EXPECT_EQ(DateTimeToICal(TDateTime::Encode(2024, 3, 15, 9, 30)), QStringLiteral("20240315T083000Z"));
    EXPECT_EQ(DateTimeToICal(TDateTime::EncodeDate(2024, 3, 15)), QStringLiteral("20240315"));
    EXPECT_EQ(DateTimeToICal(TDateTime(1.5)), QStringLiteral("P1DT12H"));
    // Summer time.
    EXPECT_EQ(DateTimeToICal(TDateTime::Encode(2024, 7, 1, 0, 0, 1)), QStringLiteral("20240630T220001Z"));
    // Parameter names match whatever their case, and the new entry takes the caller's spelling.
    // The semicolon inside the quoted CN does not split it, so only ROLE is replaced.
    EXPECT_EQ(
        SetICalParam(QStringLiteral("CN=\"a;b\";ROLE=CHAIR"), QStringLiteral("role"), QStringLiteral("X")),
        QStringLiteral("CN=\"a;b\";role=X"));
    EXPECT_EQ(GetICalParam(QStringLiteral("CN=\"a;b\";ROLE=CHAIR"), QStringLiteral("Role")),
              QStringLiteral("CHAIR"));
}

TEST_F(ICalWriterTest, everyDocumentNamesItsProductAndOneMethod) {
    const struct {
        bool Reply, Cancel, Request;
        const char* Method;
        // The whole expected line; an empty text means that the event must carry no SEQUENCE at
        // all.
        const char* Sequence;
    } cases[] = {
        {false, false, false, "METHOD:PUBLISH", ""},
        {false, false, true, "METHOD:REQUEST", "SEQUENCE:0"},
        {false, true, true, "METHOD:CANCEL", "SEQUENCE:1"},
        {true, false, true, "METHOD:REPLY", ""},
    };
    // AsRequest is also set in the cancel and reply cases, so these two take precedence over it. A
    // cancellation counts the sequence one higher than the request, from 0 to 1, while a published
    // event and a reply have none.
    for (const auto& c : cases) {
        TCalendar calendar;
        calendar.AsReply = c.Reply;
        calendar.AsCancel = c.Cancel;
        calendar.AsRequest = c.Request;
        TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
        e->OrganizerEMail = QStringLiteral("o@example.org");
        e->AddParticipant()->MailTo = QStringLiteral("a@example.org");
        const vexatest::TICalDocument doc = Written(calendar);
        EXPECT_TRUE(doc.Lines.contains(QLatin1String(c.Method)));
        EXPECT_TRUE(doc.Lines.contains(QStringLiteral("PRODID:-//Quenterra//VexaPlanner//EN")));
        EXPECT_EQ(doc.Property(doc.Component(QStringLiteral("VEVENT")), QStringLiteral("SEQUENCE")),
                  QLatin1String(c.Sequence));
    }
    TCalendar empty;
    // Even without any entry the frame is complete. The comparison covers the full list, so a new
    // header line or a changed order has to be entered here as well.
    EXPECT_EQ(Written(empty).Lines,
              QStringList({"BEGIN:VCALENDAR", "PRODID:-//Quenterra//VexaPlanner//EN", "VERSION:2.0",
                           "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "END:VCALENDAR"}));
}

TEST_F(ICalWriterTest, alarmsAndEmptyTexts) {
    TCalendar calendar;
    TCalendarEvent* e = Event(calendar, TDateTime::Encode(2024, 3, 15, 9, 30), 0);
    auto relative = std::make_unique<TCalendarAlarm>();
    // The same field holds both kinds of trigger. A small value is an offset in days, here minus
    // 15 minutes, and is written as a duration; the full date serial below is written as a UTC
    // moment with its value type named, 09:00 in Berlin becoming 08:00Z.
    relative->Trigger = -15.0 / 1440;
    relative->Action = QStringLiteral("DISPLAY");
    relative->Description = QStringLiteral("Soon");
    e->Alarms.push_back(std::move(relative));
    auto absolute = std::make_unique<TCalendarAlarm>();
    absolute->Trigger = TDateTime::Encode(2024, 3, 15, 9, 0).Value();
    absolute->Action = QStringLiteral("DISPLAY");
    absolute->Description = QStringLiteral("Now");
    e->Alarms.push_back(std::move(absolute));
    e->Alarms.push_back(std::make_unique<TCalendarAlarm>()); // writes nothing
    TCalendarToDo* todo = calendar.AddToDo();
    todo->UID = QStringLiteral("8");
    const vexatest::TICalDocument doc = Written(calendar);
    const QStringList event = doc.Component(QStringLiteral("VEVENT"));
    EXPECT_TRUE(event.contains(QStringLiteral("TRIGGER:-PT15M")));
    EXPECT_TRUE(event.contains(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20240315T080000Z")));
    // Three alarms were added, and the default one, with nothing set, leaves no empty block
    // behind.
    EXPECT_EQ(event.count(QStringLiteral("BEGIN:VALARM")), 2);
    EXPECT_TRUE(event.contains(QStringLiteral("SUMMARY:")));
    // contains compares whole lines, so the alarms' own descriptions, which have text after the
    // colon, cannot satisfy this check. An event writes the line even when its text is empty; a
    // to-do leaves it out, and Property then returns an empty string.
    EXPECT_TRUE(event.contains(QStringLiteral("DESCRIPTION:")));
    const QStringList td = doc.Component(QStringLiteral("VTODO"));
    EXPECT_EQ(doc.Property(td, QStringLiteral("SUMMARY")), QString());
    EXPECT_EQ(doc.Property(td, QStringLiteral("DESCRIPTION")), QString());
}

// What an outside reader (python-icalendar) takes from a written document:
// every text back whole after folding and escapes, the quoted names with
// their addresses, the start and end as the same instants.
const char* const ICalWriterJudgeScript = R"PY(
import json, sys
from datetime import datetime, timezone
import icalendar

cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
out = []
for c in cal.walk():
    if c.name not in ('VEVENT', 'VTODO'):
        continue
    attendees = c.get('ATTENDEE', [])
    if not isinstance(attendees, list):
        attendees = [attendees]
    def when(name):
        if name not in c:
            return ''
        v = c.decoded(name)
        if isinstance(v, datetime) and v.tzinfo is not None:
            return v.astimezone(timezone.utc).strftime('%Y%m%dT%H%M%SZ')
        return v.strftime('%Y%m%dT%H%M%S') if isinstance(v, datetime) else v.strftime('%Y%m%d')
    organizer = c.get('ORGANIZER')
    out.append({
        'kind': c.name,
        'uid': str(c.get('UID', '')),
        'summary': str(c.get('SUMMARY', '')),
        'description': str(c.get('DESCRIPTION', '')),
        'location': str(c.get('LOCATION', '')),
        'organizer': [str(organizer.params.get('CN', '')), str(organizer)] if organizer is not None else [],
        'attendees': [[str(a.params.get('CN', '')), str(a)] for a in attendees],
        'start': when('DTSTART'),
        'end': when('DTEND'),
    })
json.dump(out, sys.stdout)
)PY";

TEST_F(ICalWriterTest, anOutsideReaderGetsEveryTextBackAsWritten) {
    TCalendar calendar;
    // The two wall times lie on either side of the skipped hour, so start and end need different
    // offsets from UTC.
    TCalendarEvent* e =
        Event(calendar, TDateTime::Encode(2024, 3, 31, 1, 30), TDateTime::Encode(2024, 3, 31, 3, 15));
    QString longText;
    // Long enough for many folds, with two- and four-octet characters as well as commas, so
    // folding and escaping both act on the same text.
    for (int i = 0; i < 30; ++i) longText += QString::fromUtf8("Grüße 😀, ");
    e->Summary = QString::fromUtf8("Plan; review, and \\ sign: ") + longText;
    e->Description = QString::fromUtf8("line one\r\nline two; with, marks \\ and \"quotes\"\r\n\r\nend");
    e->Location = QString::fromUtf8("Room 3, Köln; east wing");
    e->Organizer = QStringLiteral("Doe, John \"JD\"; boss");
    e->OrganizerEMail = QStringLiteral("john@example.org");
    const QString names[] = {QStringLiteral("Ann Lee: x, y"), QString::fromUtf8("Zoë; Ünal"),
                             QStringLiteral("C:\\Users\\jo")};
    for (const QString& n : names) {
        TParticipant* p = e->AddParticipant();
        p->CommonName = n;
        p->MailTo = n.left(3).toLower().remove(u' ').remove(u':') + QStringLiteral("@example.org");
    }
    TCalendarToDo* todo = calendar.AddToDo();
    todo->UID = QStringLiteral("todo-7");
    todo->Summary = QString::fromUtf8("Ring Zoë, then file; done");
    todo->Description = QStringLiteral("a\r\nb");
    todo->StartTime = TDateTime::Encode(2024, 10, 27, 12, 0);
    // The outside reader gets exactly these bytes on its standard input. The call below runs the
    // in-house format checks on the same calendar.
    const QByteArray bytes = calendar.StoreToBytes();
    Written(calendar);

    const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(QString::fromUtf8(ICalWriterJudgeScript), {}, bytes);
    // Without a successful run there is no JSON to compare, so the test stops here and reports
    // what the judge said.
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(judged.Out).array();
    ASSERT_EQ(read.size(), 2) << judged.Out.toStdString();
    // Turns the local wall time into an instant and prints it in the pattern the script uses for
    // times with a zone. The quotes inside the format keep T and Z as plain letters.
    const auto utc = [](TDateTime Local) {
        return QDateTime::fromMSecsSinceEpoch(LocalToUTC(Local).ToEpochMSecs(), QTimeZone::utc())
            .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    };
    const QJsonObject event = read[0].toObject();
    EXPECT_EQ(event[u"kind"].toString(), QStringLiteral("VEVENT"));
    EXPECT_EQ(event[u"summary"].toString(), e->Summary);
    // A line break is written as "\n" and read as one LF.
    EXPECT_EQ(event[u"description"].toString(), QString(e->Description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(event[u"location"].toString(), e->Location);
    // The written organizer name has apostrophes for its double quotes, so it is compared with the
    // quoted form and not with the original. The parentheses around the array keep the macro from
    // splitting its arguments at the comma in the braces.
    EXPECT_EQ(event[u"organizer"].toArray(),
              (QJsonArray{ICalQuotedParamText(e->Organizer), QStringLiteral("mailto:john@example.org")}));
    const QJsonArray attendees = event[u"attendees"].toArray();
    // The loop indexes the names and the participants by the size of the array that was read, so a
    // differing count must stop the test before it.
    ASSERT_EQ(attendees.size(), qsizetype(std::size(names)));
    for (qsizetype i = 0; i < attendees.size(); ++i)
        EXPECT_EQ(attendees[i].toArray(), (QJsonArray{ICalQuotedParamText(names[i]),
                                                      QStringLiteral("mailto:") + e->Participants[size_t(i)]->MailTo}));
    // The night of the change to summer time: 01:30 is still winter time, 03:15 summer time.
    EXPECT_EQ(event[u"start"].toString(), utc(e->StartTime));
    EXPECT_EQ(event[u"end"].toString(), utc(e->EndTime));
    // The fixed texts back up the lambda, which could share an error with the writer. 01:30 is one
    // hour ahead of UTC and gives 00:30Z, 03:15 is two hours ahead and gives 01:15Z: 45 minutes of
    // real time although the clocks show 1 h 45 min.
    EXPECT_EQ(event[u"start"].toString(), QStringLiteral("20240331T003000Z"));
    EXPECT_EQ(event[u"end"].toString(), QStringLiteral("20240331T011500Z"));
    // The script lists entries in document order, so the event comes first and the to-do second.
    const QJsonObject td = read[1].toObject();
    EXPECT_EQ(td[u"kind"].toString(), QStringLiteral("VTODO"));
    EXPECT_EQ(td[u"uid"].toString(), QStringLiteral("todo-7"));
    EXPECT_EQ(td[u"summary"].toString(), todo->Summary);
    EXPECT_EQ(td[u"description"].toString(), QStringLiteral("a\nb"));
    // Noon on 27 October falls after the change back to winter time, so one hour is subtracted;
    // summer time would have given 10:00Z.
    EXPECT_EQ(td[u"start"].toString(), QStringLiteral("20241027T110000Z"));
}

} // namespace
} // namespace iCal
