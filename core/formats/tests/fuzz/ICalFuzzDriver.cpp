// Our driver of the iCalendar reader's fuzz target, for builds without
// libFuzzer: runs the seeds, then a mutation batch from a fixed random seed
// for at most the given seconds (--seconds N, default 5) or --runs N inputs.
#include "core/settings/Diagnostics.h"
#include "core/formats/ICalendar.h"
#include "testing/FuzzDriverLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <memory>
#include <vector>

namespace {
// Builds the seed inputs and token list for fuzzing the iCalendar reader and hands them to the
// shared driver loop. An input is one selector byte followed by a body, and the seeds use the
// selectors 0, 1 and 2. Some bodies are hand-written text, others come from the program's own
// writer, so a change in the writer changes those seeds too. A hook passed to the loop sometimes
// replaces the selector, so a body can also be tried under another one.
QByteArray ICalFuzzWith(char Path, const QByteArray& Body) { return QByteArray(1, Path) + Body; }

// A document of the program's own writer: folded lines, quoted names, escapes.
QByteArray ICalFuzzWritten() {
    iCal::TCalendar Calendar;
    Calendar.AsRequest = true;
    iCal::TCalendarEvent* E = Calendar.AddEvent();
    E->UID = QStringLiteral("1-2-3");
    // The semicolon, comma, backslash and line break all need escaping in iCalendar text. The 60
    // extra letters bring the value to 98 characters, past the 75 octets after which a content
    // line is folded.
    E->Summary = QString::fromUtf8("Grüße; und, so \\ weiter\r\nzweite Zeile ") + QString(60, u'x');
    E->Location = QStringLiteral("Room 1, left");
    E->Organizer = QStringLiteral("Doe, John \"JD\"");
    E->OrganizerEMail = QStringLiteral("john@example.org");
    E->Categories = QStringList{QStringLiteral("Work Items"), QStringLiteral("Home")};
    iCal::TParticipant* P = E->AddParticipant();
    P->CommonName = QString::fromUtf8("Ann Lee: 'A', x 😀");
    P->MailTo = QStringLiteral("ann@example.org");
    P->PartStat = iCal::cpsTentative;
    return Calendar.StoreToBytes();
}

// Every field the writer knows, a series in a zone with a deleted day.
QByteArray ICalFuzzEveryField() {
    iCal::TCalendar Calendar;
    iCal::TCalendarEvent* E = Calendar.AddEvent();
    E->UID = QStringLiteral("s@x");
    // This is a Monday, matching BYDAY=MO in the rule below.
    E->StartTime = TDateTime::Encode(2026, 3, 2, 18, 0);
    E->EndTime = TDateTime::Encode(2026, 3, 2, 19, 0);
    E->TimeZoneID = QStringLiteral("Europe/Berlin");
    E->RepeatRule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO;UNTIL=20270301T000000Z");
    // The excluded time must name a real occurrence: one week after the start at the same 18:00,
    // so it removes the second meeting of the series.
    E->ExDates = {TDateTime::Encode(2026, 3, 9, 18, 0)};
    E->Categories = QStringList{QStringLiteral("a, b"), QStringLiteral("c")};
    auto Alarm = std::make_unique<iCal::TCalendarAlarm>();
    // Times are fractions of a day, and a day has 1440 minutes, so this is 15 minutes before the
    // start. The .0 matters: -15 / 1440 in integers would be 0.
    Alarm->Trigger = -15.0 / 1440;
    Alarm->FDuration = 5.0 / 1440;
    Alarm->FRepeat = 2;
    Alarm->Action = QStringLiteral("DISPLAY");
    E->Alarms.push_back(std::move(Alarm));
    auto Attachment = std::make_unique<iCal::TCalendarAttachment>();
    // The semicolon in the name is also the parameter separator. In Base64, 100 bytes take 136
    // characters, more than one unfolded line holds.
    Attachment->LoadFromData(QByteArray(100, 'x'), QStringLiteral("a;b.txt"));
    E->ObjectAttachments.push_back(std::move(Attachment));
    iCal::TCalendarToDo* T = Calendar.AddToDo();
    T->UID = QStringLiteral("t");
    // No to-do in this calendar has the UID "p", so the parent link stays unresolved.
    T->ParentUID = QStringLiteral("p");
    T->EndTime = TDateTime::EncodeDate(2026, 4, 1);
    T->Completed = TDateTime::Encode(2026, 3, 30, 12, 0);
    T->Priority = 5;
    return Calendar.StoreToBytes();
}

// Selector 0 goes with property lines, bare or inside a calendar, 1 with a bare parameter list,
// and 2 with calendar components.
std::vector<QByteArray> ICalFuzzSeeds() {
    // Many bodies are malformed on purpose: quotes that never close, a lone LF, empty parameters,
    // a VALARM left open around a VEVENT. The start 20260329T023000 falls in the hour that Central
    // European clocks skip that night. Keep these flaws when editing.
    return {
        ICalFuzzWith(0, "BEGIN:VEVENT\r\nATTENDEE;CN=\"Jo:mailto:jo@x.org\r\nEND:VEVENT\r\n"),
        ICalFuzzWith(0, ICalFuzzWritten()),
        ICalFuzzWith(0, "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=TENTATIVE;DELEGATED-FROM=\r\n"
                        " \"mailto:iamboss@example.com\";CN=Henry Cabot:mailto:hcabot@\r\n example.com\r\n"
                        "ATTENDEE;RSVP=TRUE;ROLE=REQ-PARTICIPANT;CUTYPE=GROUP:mailto:employee-A@example.com\r\n"
                        "ATTENDEE;CN=\"a:b\"\r\nATTENDEE;CN=Jo\r\nATTENDEE:MAILTO:x@y\r\n"
                        "ATTENDEE;CN=\"Dr: Jo:MAILTO:jo@x.org\r\nATTENDEE;CN=\"x\";X=\"open:mailto:a@b.c\r\n"
                        "ORGANIZER;CN=\"Doe, John\":mailto:john@example.org\r\nSUMMARY;CHARSET=UTF-8:K\xC3\xB6ln\\, \\n=\r\n"
                        "DESCRIPTION:soft=\nbreak\nCATEGORIES:\"Work Items\",Home\n"),
        ICalFuzzWith(0, "ATTENDEE;CN=\"back\\\\slash\\, comma\";PARTSTAT=ACCEPTED:mailto:a\\b@c\r\n"
                        "ATTENDEE;CN=\"\xE2\x82\xAC\";ROLE=chair;PARTSTAT=in-process;RSVP=FALSE:mailto:\xF0\x9F\x98\x80@x\r\n"
                        "ATTENDEE;;=;\"\":\r\nATTENDEE\"x;CN=a\":mailto:b\r\n"),
        ICalFuzzWith(1, "CN=\"a;b\";ROLE=CHAIR;X-VEXA=1"),
        ICalFuzzWith(1, "CN=\"Jo;ROLE=CHAIR"),
        ICalFuzzWith(1, ";;cn;ROLE=;x-vexa=\"\""),
        ICalFuzzWith(2, ICalFuzzWritten()),
        ICalFuzzWith(2, ICalFuzzEveryField()),
        ICalFuzzWith(2, "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\nBEGIN:VTODO\r\nUID:1\r\nDUE;VALUE=DATE:20260401\r\n"
                        "PRIORITY:high\r\nPERCENT-COMPLETE:40\r\nSTATUS:COMPLETED\r\nCOMPLETED:20260402T100000Z\r\n"
                        "RELATED-TO:0\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"),
        ICalFuzzWith(2, "BEGIN:VEVENT\r\nDTSTART;TZID=\"W. Europe Standard Time\":20260329T023000\r\n"
                        "DURATION:-P1W2DT3H4M5S\r\nEXDATE;VALUE=DATE:20260401,2026\r\nRECURRENCE-ID;TZID=Europe/Berlin:2026\r\n"
                        "CATEGORIES:\"a\"\"b\",c\\,d, e f\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:K=F6ln=\r\n =80\r\n"
                        "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nREPEAT:x\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n"),
    };
}

// Entries are plain C strings, so none can contain a zero byte. They mix separators, folds, soft
// line breaks and property names with multi-byte characters; \xED\xA0\x80 encodes a lone
// surrogate, which is not valid UTF-8.
const std::vector<const char*> ICalFuzzTokens = {
    ";", ":", "\"", ",", "=", "\\", "\\n", "\\,", "\r\n", "\r\n ", "\n\t", "=\r\n", "mailto:", "MAILTO:",
    "ATTENDEE;", "ATTENDEE:", "ORGANIZER;", "SUMMARY:", "DESCRIPTION:", "CATEGORIES:", "CN=", "CN=\"",
    "ROLE=CHAIR", "PARTSTAT=ACCEPTED", "PARTSTAT=NEEDS-ACTION", "RSVP=TRUE", "X-VEXA=", "BEGIN:VEVENT\r\n",
    "BEGIN:VTODO\r\n", "BEGIN:VALARM\r\n", "END:VEVENT\r\n", "END:VTODO\r\n", "END:VALARM\r\n", "BEGIN:VCALENDAR\r\n",
    "DTSTART:", "DTSTART;VALUE=DATE:", ";TZID=Europe/Berlin:", "20260329T023000", "Z", "DURATION:P", "EXDATE:",
    "RECURRENCE-ID:", "ATTACH;ENCODING=BASE64;VALUE=BINARY:", "PRIORITY:", "METHOD:",
    "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\x7F", "\t",
};
} // namespace

// The diagnostic sink must be replaced before the loop starts, since the loop runs to its end
// inside the return statement and its result becomes the exit code.
int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    // Left-out attendees are logged; thousands of them say nothing here.
    SetDiagnosticSink([](const QString&, const QString&) {});
    return vexafuzz::RunDriver(argc, argv, "ical", ICalFuzzSeeds(), ICalFuzzTokens, [](QByteArray& In, std::mt19937& Rng) {
        // About one call in 16 overwrites the selector with a random byte, which can lie outside 0
        // to 2. The input must hold at least one byte here. Drawing from the loop's own generator
        // keeps the choice tied to its seed.
        if (Rng() % 16 == 0) In[0] = char(Rng());
    });
}
