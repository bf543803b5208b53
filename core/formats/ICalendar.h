#pragma once
// The iCalendar object model (RFC 5545 text, VERSION 2.0): the document
// TCalendar owns its events and to-dos; each component keeps its raw content
// lines, turns them into typed fields when read and rebuilds them from the
// fields when written, and the document folds every line to 75 octets.
// Reading never fails on bad text: what does not parse reads as empty or 0. Besides the classes, the value and content-line
// functions that the synchronisation adapters use as well.
//
// The names live in namespace iCal: the item model has a TCalendar (a user's
// calendar) and a TParticipant of its own.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class QTimeZone;

namespace iCal {

// --- Content lines and values --------------------------------------------------

// The property name in upper case (letters A-Z only), a group prefix
// ("item1.") dropped; empty when the line has no ":".
QString GetICalPropName(const QString& Line);

// The text between the first ";" and the first ":" outside double quotes;
// empty without parameters.
QString GetICalParams(const QString& Line);
// Everything after the first ":" outside double quotes (the whole line
// without one). A quote left open ends at the line's last ":", a URI
// scheme before it staying with the value.
QString GetICalValue(const QString& Line);
// The value of the first parameter named Name (any case), without the
// double quotes around it; empty when absent.
QString GetICalParam(const QString& Params, const QString& Name);
// Params with Name=Value in place of the first parameter of that name, or
// appended; a value that needs quotes is passed with them.
QString SetICalParam(const QString& Params, const QString& Name, const QString& Value);

// The line's TEXT value with the escapes undone ("\n" a CR LF, "\r"
// nothing, any other escaped character itself); quoted-printable values are
// decoded, as UTF-8 with CHARSET=UTF-8, else as UTF-8 or Windows-1252.
QString GetICalText(const QString& Line);

// The TEXT escapes of a value undone: "\n" a CR LF, "\r" nothing, any
// other escaped character itself.
QString UnescapeICalText(const QString& Text);
// TEXT escapes: backslash, ";" and "," get a backslash, every line break
// (CR LF, CR, LF) becomes "\n". Double quotes and colons stay; other
// control characters but the tab are dropped (no value may hold them).
QString EscapeICalText(const QString& Text);
// A parameter value inside double quotes cannot carry escapes: double
// quotes become "'" and control characters blanks.
QString ICalQuotedParamText(const QString& Text);
// The quoted form when the value holds ";", ":" or "," (or a double
// quote, which becomes "'"); else the value as it is.
QString ICalParamValue(const QString& Text);
// ";CHARSET=UTF-8" when the text holds a character outside US-ASCII (for
// the vCalendar 1.0 and vCard 2.1 forms; iCalendar 2.0 has no CHARSET).
QString ICalCharsetParam(const QString& Text);
// Name + ":" + EscapeICalText.
QString MakeICalTextLine(const QString& Name, const QString& Text);

// A span of under 365 days is a DURATION; a value with a time of day is
// written in UTC ("yyyymmddThhnnssZ"); a midnight as the date "yyyymmdd".
QString DateTimeToICal(TDateTime Value);
// Always the UTC date-time form (DTSTAMP, LAST-MODIFIED, absolute triggers).
QString DateTimeToICalUTC(TDateTime Value);
// "P1W1DT2H", "-PT15M"; "PT0S" for 0.
QString DurationToICal(double Days);

// Whether a start and an end are written as DATE values: neither carries
// a time of day (an empty end counts as none).
bool ICalAllDay(TDateTime Start, TDateTime End);

// A whole number read leniently: anything else reads as 0, so one bad field
// never costs the component.
int ICalIntValue(const QString& Line);

// Lines longer than 75 octets of UTF-8 become a first line of at most 75
// octets and continuation lines of a blank and at most 74 octets, never
// cutting a character in two.
void FoldICalLines(QStringList& Lines);

// Content lines as every writer writes them: files, invitations and their
// replies, CalDAV and cloud calendars go through these, so one set of rules
// holds for all of them (TEXT escaped, ATTENDEE and ORGANIZER in one form,
// folded at 75 octets, CR LF after every physical line).

// Line folded as FoldICalLines folds it; each physical line and its CR LF
// appended to Out.
void AppendICalLine(QString& Out, const QString& Line);
// The lines written one after another.
QString ICalLinesText(const QStringList& Lines);
// ORGANIZER with a CN when there is a name, and the mailto: address; empty
// without an address.
QString ICalOrganizerLine(const QString& Name, const QString& EMail);
// ATTENDEE with Params (";"-separated as written, none when empty) and the
// mailto: address.
QString ICalAttendeeLine(const QString& Params, const QString& EMail);
// A property kept as "NAME;PARAMS:value" with its value unescaped (a
// server's or another program's X- line): the value escaped as TEXT unless
// a VALUE parameter names another type, whose values carry no escapes.
QString ICalKeptPropertyLine(const QString& Line);
// Exactly one of DTEND and DURATION (RFC 5545 3.6.1) in the component
// whose BEGIN line is Lines[Begin]: its own DTEND and DURATION lines (not
// those of a nested VALARM) give way to EndLine, right after BEGIN.
void SetICalEndLine(QStringList& Lines, qsizetype Begin, const QString& EndLine);

// Values
// Reading never throws: text that is not a value (a field that is no
// number, an impossible date, a designator without digits) reads as 0.

// "yyyymmdd" or "yyyy-mm-dd" (the first characters of the text).
TDateTime ParseICalDate(const QString& Text);
// "hhnnss" or "hh:nn:ss" as a time of day; hour 24 is midnight.
TDateTime ParseICalTime(const QString& Text);
// The text after "P" of a DURATION, in days ("T15M", "1DT12H", "2W").
double ParseICalDuration(const QString& Text);
// A date, a date-time (with UTC set, one ending in "Z" is converted to
// local time) or a signed duration in days.
TDateTime ParseICalDateTime(const QString& Text, bool UTC);
// ParseICalDateTime of the line's value.
TDateTime GetICalDateTimeValue(const QString& Line, bool UTC);
// ParseICalDateTime of GetICalValue(Line).
TDateTime ParseICalLineDateTime(const QString& Line, bool UTC);
// The line's date-time in local time: "Z" times converted from UTC, a
// TZID time from that zone, floating times and DATE values as they are.
// A TZID the zone database does not know, neither as an IANA id, nor as a
// Windows zone name, nor as the tail of a "/"-prefixed unique id, is read
// as floating local time.
TDateTime GetICalTimeValue(const QString& Line);
// The zone a TZID names by the rules of GetICalTimeValue; invalid when none.
QTimeZone ICalTimeZone(const QString& TZID);
// The zone a VTIMEZONE block (its lines from BEGIN to END, unfolded) stands
// for: a fixed offset without daylight-saving rules, else a database zone
// with the same offsets and transition days; invalid when none matches.
QTimeZone ICalZoneOfBlock(const QStringList& Block);
// A wall time of Zone in local time. A time that occurs twice is its first
// occurrence; one skipped by a spring-forward change reads with the offset
// before it. An invalid zone leaves the time as it is.
TDateTime ICalZoneTimeToLocal(TDateTime WallTime, const QTimeZone& Zone);

// --- Components ------------------------------------------------------------------

class TCalendar;

enum TPartRole { cprRequired, cprOptional, cprChair, cprNone };
enum TPartStat {
    cpsNeedsAction,
    cpsAccepted,
    cpsDeclined,
    cpsTentative,
    cpsDelegated,
    cpsCompleted,
    cpsInProcess
};

// One ATTENDEE line. Parameters the model does not interpret are kept from
// the line it was read from and written back.
class TParticipant {
public:
    TParticipant();

    QString FParams;
    QString CommonName;
    QString MailTo;
    TPartRole PartRole = cprRequired;
    TPartStat PartStat = cpsNeedsAction;

    // The whole content line; setting it parses the line. A line without a
    // value (no ":" outside quotes) is not taken: false, with a log line.
    QString GetiCalStr();
    bool SetiCalStr(const QString& Line);
    QString FullString() const;
};

// One ATTACH line, kept whole and written back unchanged.
class TCalendarAttachment {
public:
    explicit TCalendarAttachment(QString Line = QString()) : FStr(std::move(Line)) {}
    QString FStr;

    // The address of a linked attachment; empty for inline data.
    QString URL() const;
    // FMTTYPE, "text/plain" without one.
    QString FmtType() const;
    // FILENAME, else the last path segment of the address. This is outside
    // text: callers who save the data take its base name only (it may hold
    // "../" or a full path).
    QString FileName() const;

    // Inline Base64 data of the whole device under the file name.
    void LoadFromStream(QIODevice& Stream, const QString& FileName);
    void LoadFromData(const QByteArray& Data, const QString& FileName);
    // The data into the emptied stream, rewound: Base64 decoded as far as it
    // is valid, any other value as its text in UTF-8.
    void SaveToStream(QIODevice& Stream) const;
    QByteArray Data() const;
};

// The common part of events, to-dos and alarms.
class TCalendarObject {
public:
    TCalendarObject(QString Name, TCalendar* Calendar);
    virtual ~TCalendarObject();
    TCalendarObject(const TCalendarObject&) = delete;
    TCalendarObject& operator=(const TCalendarObject&) = delete;

    QString FName;
    QStringList FStrings;
    QString Summary;
    QString Location;
    TDateTime StartTime;
    TDateTime EndTime;
    double FDuration = 0;
    std::vector<std::unique_ptr<TParticipant>> Participants;
    QString Organizer;
    QString OrganizerEMail;
    QString Description;
    std::vector<std::unique_ptr<TCalendarAttachment>> ObjectAttachments;
    // Lines of the component that are no content line (no name or no ":",
    // as a broken fold leaves them); they are skipped.
    int BadLines = 0;
    // The component's BEGIN line in the document (1 for the first logical
    // line), and whether its END is missing (the document ends or another
    // component begins first, as in a cut or broken file).
    qsizetype FirstLine = 0;
    bool Unclosed = false;
    TCalendar* Calendar() const { return FCalendar; }

    virtual TDateTime GetEndTime() const;
    // Sets the fields from FStrings.
    virtual void ReadProperties() = 0;
    // Clears FStrings and rebuilds it from the fields.
    virtual void WriteProperties() = 0;
    // Index on the component's BEGIN line: takes the lines up to its END
    // (nested components with theirs) and reads them; Index is left on the
    // END line, or on the last line taken when the END is missing.
    virtual void LoadFromLines(const QStringList& Strings, qsizetype& Index);
    // BEGIN, the component's lines and END appended to Strings; nothing
    // when the component has no lines.
    void WriteToLines(QStringList& Strings);
    QString PartList() const;
    // The organizer's name, or the address when there is none.
    QString GetOrganizer() const { return Organizer.isEmpty() ? OrganizerEMail : Organizer; }
    TParticipant* AddParticipant();
    // An attendee read from its ATTENDEE line; none (nullptr) when the line
    // is not taken.
    TParticipant* AddParticipant(const QString& Line);

protected:
    // The fields the components share, by property name; false for others.
    bool ReadCommonProperty(const QString& Name, const QString& Line);
    // A nested VALARM at Index is loaded into Alarms; other nested
    // component lines are read as the component's own.
    void ReadAlarm(std::vector<std::unique_ptr<class TCalendarAlarm>>& Alarms, qsizetype& Index);
    // A top-level component ends at another's BEGIN too: RFC 5545 does not
    // nest them, so a missing END must not swallow the next one.
    virtual bool EndsAt(const QString& Line) const;
    // ORGANIZER, when there is an address.
    void WriteOrganizer();
    void WriteParticipants();
    // DTSTART and DTEND of one value type (RFC 5545 3.8.2.2): dates when
    // neither carries a time of day, else both in UTC. AllowEqualEnd: a
    // to-do may be due on the day it starts. EndName: DTEND, or DUE for
    // to-dos. ZoneID: timed values as wall times of that zone with TZID;
    // Floating (without a zone): as local wall times without "Z".
    void WriteStartEnd(bool AllowEqualEnd, const QString& EndName = QStringLiteral("DTEND"),
                       const QString& ZoneID = QString(), bool Floating = false);
    // SEQUENCE for invitations and cancellations, which RFC 5546 requires.
    void WriteSequence();

private:
    TCalendar* FCalendar;
};

// VALARM.
class TCalendarAlarm : public TCalendarObject {
public:
    TCalendarAlarm();
    // An absolute time (a value of 365 days or more) or a span before (<0)
    // or after the start. The span between repetitions is FDuration.
    double Trigger = 0;
    int FRepeat = 0;
    QString Action;
    QString Attach;
    TDateTime GetEndTime() const override { return EndTime; }
    void ReadProperties() override;
    void WriteProperties() override;

protected:
    bool EndsAt(const QString& Line) const override;
};

class TCalendarEvent : public TCalendarObject {
public:
    // Stamp: DTSTAMP until one is read or set; 0 for now.
    explicit TCalendarEvent(TCalendar* Calendar, TDateTime Stamp = TDateTime());
    QString UID;
    TDateTime LastModified;
    int Private = 0;
    TDateTime FDTStamp;
    QStringList Categories;
    QString RepeatRule;
    std::vector<std::unique_ptr<TCalendarAlarm>> Alarms;
    // The value only; one read with a TZID is kept in its UTC form.
    QString RecurrenceID;
    // Deleted occurrences of the series (EXDATE), local times.
    std::vector<TDateTime> ExDates;
    // Further occurrences (RDATE, date and date-time forms, and the starts
    // of PERIOD values), local times.
    std::vector<TDateTime> RDates;
    // STATUS as read ("CANCELLED", "CONFIRMED", ...); a cancelled changed
    // occurrence deletes that date of its series.
    QString Status;
    // An IANA zone id: a timed event is written in that zone's wall time
    // with TZID (and the document adds its VTIMEZONE), so the occurrences of
    // a series follow the zone's daylight-saving changes. Read from
    // DTSTART's TZID when the zone is known.
    QString TimeZoneID;
    // Timed values as local wall times with neither "Z" nor TZID (RFC 5545
    // floating time: the same hour wherever the document is read), when no
    // TimeZoneID applies. Read from a timed DTSTART of that form.
    bool FloatingTime = false;
    TDateTime RecurrenceIDAsDateTime() const;
    // Written as DateTimeToICal of the value (0 clears it).
    void SetRecurrenceIDAsDateTime(TDateTime Value);
    void ReadProperties() override;
    void WriteProperties() override;
};

class TCalendarToDo : public TCalendarObject {
public:
    // Stamp: DTSTAMP until one is read or set; 0 for now.
    explicit TCalendarToDo(TCalendar* Calendar, TDateTime Stamp = TDateTime());
    QString UID;
    QString ParentUID;
    TDateTime LastModified;
    int PercentComplete = 0;
    int Priority = 0;
    int Private = 0;
    TDateTime FDTStamp;
    QStringList Categories;
    QString RepeatRule;
    std::vector<std::unique_ptr<TCalendarAlarm>> Alarms;
    // COMPLETED (local time); when set the to-do is written with
    // STATUS:COMPLETED and PERCENT-COMPLETE:100.
    TDateTime Completed;
    // STATUS as read ("COMPLETED", "IN-PROCESS", ...).
    QString Status;
    void ReadProperties() override;
    void WriteProperties() override;
};

// The CATEGORIES value: each entry with the TEXT escapes (a comma inside
// one as "\,"), joined with ","; an entry that starts and ends with a
// double quote or with a blank is enclosed in quotes, its own doubled.
QString ICalCommaText(const QStringList& Items);
// A CATEGORIES value split at unescaped commas, escapes undone; double
// quotes around a whole entry (older writers) are dropped.
QStringList ICalCommaList(const QString& Value);

// The product identifier every document of the program carries.
inline constexpr const char* VexaProdID = "-//Quenterra//VexaPlanner//EN";

// One iCalendar document.
class TCalendar {
public:
    TCalendar();
    ~TCalendar();
    TCalendar(const TCalendar&) = delete;
    TCalendar& operator=(const TCalendar&) = delete;

    QString ProdID;
    QStringList FStrings;
    std::vector<std::unique_ptr<TCalendarEvent>> Events;
    std::vector<std::unique_ptr<TCalendarToDo>> ToDos;
    bool AsRequest = false;
    bool AsCancel = false;
    bool AsOccurrence = false;
    bool AsAccept = false;
    bool AsReply = false;
    // Lines of the last read that were no content line, inside components
    // or between them.
    int BadLines = 0;
    // The last read began a VCALENDAR that it did not see end: the file was
    // cut off, and what followed is missing.
    bool Unclosed = false;

    // Replaces the events and to-dos by those of the lines (folded or not)
    // and sets the METHOD's switch. Bad lines read as empty; never throws.
    void Load(const QStringList& Strings);
    // The whole stream from its position: UTF-8 unless a byte-order mark
    // names UTF-16 or UTF-32; invalid sequences become U+FFFD.
    void Load(QIODevice& Stream);
    // A file that cannot be read raises EVexaError.
    void Load(const QString& FileName);
    void LoadFromBytes(const QByteArray& Bytes);

    TCalendarEvent* AddEvent();
    TCalendarToDo* AddToDo();

    // The METHOD word of the switches (REPLY, CANCEL, REQUEST, PUBLISH).
    QString Method() const;
    // Rebuilds FStrings: the header, every event, every to-do, folded.
    void WriteLines();
    // The lines WriteLines makes as UTF-8 without byte-order mark, each
    // ended by CR LF, at the stream's position. The components' lines are
    // rebuilt; the document's FStrings are left as they were (the bytes
    // are folded while they are encoded).
    void StoreToStream(QIODevice& Stream);
    QByteArray StoreToBytes();
    // StoreToBytes into the file, atomically; raises EVexaError on failure.
    void Store(const QString& FileName);

private:
    // Load of FStrings once they are unfolded.
    void ReadLines();
};

} // namespace iCal
