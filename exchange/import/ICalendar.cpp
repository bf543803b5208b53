/*
 * Builds iCalendar text from an in-memory calendar and holds the low-level helpers for its content
 * lines. TCalendar owns the events and to-dos; storing runs WriteLines, which has each object
 * rebuild its own property list and append it between BEGIN and END, with alarms nested inside
 * their owner. Folding comes last, over the finished list, so the writers can put out lines of any
 * length. In the other direction an attendee line can be taken apart and later written back with
 * the parameters this code does not know still in place.
 */
#include "exchange/import/ICalendar.h"

#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"

#include <QBuffer>
#include <QIODevice>
#include <cmath>

namespace iCal {

namespace {

bool ICalSchemeChar(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'+' ||
           C == u'-' || C == u'.';
}

// The position of the ":" that begins the value: the first one outside
// quoted parameter values; -1 when there is none. A quote left open (a
// writer that lost the closing one) would swallow the value, so it ends at
// the line's last ":" instead, with a URI scheme before that colon
// ("mailto") kept with the value; without a colon after it, -1.
qsizetype ICalValueColon(const QString& Line) {
    bool quoted = false;
    qsizetype opened = -1;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == u'"') {
            quoted = !quoted;
            // After the loop an open quote means an odd count of quotes, so the last one seen is
            // the one left open, and this is its position.
            opened = i;
        } else if (c == u':' && !quoted) {
            return i;
        }
    }
    if (!quoted) return -1;
    const qsizetype last = Line.lastIndexOf(u':');
    if (last <= opened) return -1;
    qsizetype scheme = last;
    while (scheme > opened + 1 && ICalSchemeChar(Line[scheme - 1])) --scheme;
    // Traced on A;CN="Bob:mailto:x, the open quote is at 5 and the last colon at 16. The walk back
    // stops at 10, the m of mailto, and since 9 is a colon too, 9 is returned and the value is
    // mailto:x. The run must begin with a letter, so the digits in 5:30: do not pass for a scheme.
    if (scheme < last && scheme > opened + 1 && Line[scheme - 1] == u':' && Line[scheme].isLetter()) return scheme - 1;
    return last;
}

// Parameters split at ";" outside double quotes.
QStringList ICalSplitParams(const QString& Params) {
    QStringList parts;
    // Without this an empty string would give one empty part, and SetICalParam would join it to a
    // leading semicolon.
    if (Params.isEmpty()) return parts;
    QString part;
    bool quoted = false;
    for (const QChar c : Params) {
        if (c == u'"') quoted = !quoted;
        if (c == u';' && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

QString ICalUnquoted(const QString& Value) {
    if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
        return Value.mid(1, Value.size() - 2);
    return Value;
}

// The TEXT escapes undone (used for a CN read back from a line).
QString ICalUnescapedText(const QString& Value) {
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= Value.size()) break;
        const QChar n = Value[i];
        // An escaped n becomes a CR LF pair and an escaped r vanishes, so text that carries both
        // still gets one line break. Other escaped characters stand for themselves: \, gives a
        // comma.
        if (n == u'n' || n == u'N')
            out += QLatin1String("\r\n");
        else if (n != u'r' && n != u'R')
            out += n;
    }
    return out;
}

// Whole milliseconds: a day fraction read back from the database is not exact.
qint64 ICalMSecs(TDateTime Value) {
    return qint64(std::llround(Value.Value() * 86400000.0));
}

bool ICalHasTimeOfDay(TDateTime Value) {
    // Rounding to milliseconds first keeps a midnight that came back as 44999.9999999999 from
    // counting as a time of day.
    const qint64 ms = ICalMSecs(Value);
    return ms % 86400000 != 0;
}

QString ICalDateText(TDateTime Value) {
    int y, m, d;
    // Half a millisecond is added before the cut to whole days, so a value a hair below midnight
    // gives the day that ICalHasTimeOfDay rounds it to, not the day before.
    TDateTime(std::floor(Value.Value() + 0.5 / 86400000.0)).DecodeDate(y, m, d);
    return QStringLiteral("%1%2%3")
        .arg(y, 4, 10, QChar(u'0'))
        .arg(m, 2, 10, QChar(u'0'))
        .arg(d, 2, 10, QChar(u'0'));
}

// Bounds of UTF-8, in hex: é (E9) takes 2 octets, the euro sign (20AC) 3, and code points from
// 10000 up, which are surrogate pairs in a QString, 4.
int ICalUtf8Length(char32_t Code) {
    if (Code < 0x80) return 1;
    if (Code < 0x800) return 2;
    if (Code < 0x10000) return 3;
    return 4;
}

// Indexed directly by PartRole when an attendee is written, so the order must stay that of the
// enum's values.
const char* const ICalRoleWords[] = {"REQ-PARTICIPANT", "OPT-PARTICIPANT", "CHAIR", "NON-PARTICIPANT"};
// Used in both directions: PartStat indexes it on writing, and SetiCalStr turns a word's position
// back into the enum value. Order and length must follow the enum up to cpsInProcess.
const char* const ICalStatWords[] = {"NEEDS-ACTION", "ACCEPTED",  "DECLINED",  "TENTATIVE",
                                     "DELEGATED",    "COMPLETED", "IN-PROCESS"};
const char* const ICalClassWords[] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL"};

// A number outside 0 to 2 falls back to PUBLIC instead of indexing past the table.
QString ICalClassWord(int Private) {
    return QLatin1String(ICalClassWords[(Private >= 0 && Private <= 2) ? Private : 0]);
}

} // namespace

// --- Content lines and values --------------------------------------------------

QString GetICalParams(const QString& Line) {
    const qsizetype colon = ICalValueColon(Line);
    const qsizetype semi = Line.indexOf(u';');
    // A semicolon after the value colon belongs to the value: SUMMARY:a;b has no parameters, while
    // DTSTART;VALUE=DATE:20240105 gives VALUE=DATE.
    if (semi < 0 || (colon >= 0 && semi > colon)) return QString();
    return colon < 0 ? Line.mid(semi + 1) : Line.mid(semi + 1, colon - semi - 1);
}

QString GetICalValue(const QString& Line) {
    const qsizetype colon = ICalValueColon(Line);
    // Without a value colon the whole line counts as the value; a caller that must tell the cases
    // apart tests ICalValueColon itself, as SetiCalStr does.
    return colon < 0 ? Line : Line.mid(colon + 1);
}

// Names match without letter case and the first match wins. An absent parameter, one without an
// equals sign and one with an empty value all give an empty string.
QString GetICalParam(const QString& Params, const QString& Name) {
    for (const QString& part : ICalSplitParams(Params)) {
        const qsizetype eq = part.indexOf(u'=');
        const QString name = eq < 0 ? part : part.left(eq);
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : ICalUnquoted(part.mid(eq + 1));
    }
    return QString();
}

// The first parameter of that name is replaced where it stands and the others keep their order and
// text; otherwise the entry goes to the end. Value goes in as given, so the caller has to quote it
// when it can hold a semicolon, colon or comma.
QString SetICalParam(const QString& Params, const QString& Name, const QString& Value) {
    QStringList parts = ICalSplitParams(Params);
    const QString entry = Name + u'=' + Value;
    for (QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        const QString name = eq < 0 ? part : part.left(eq);
        if (name.compare(Name, Qt::CaseInsensitive) == 0) {
            part = entry;
            return parts.join(u';');
        }
    }
    parts << entry;
    return parts.join(u';');
}

// CR LF, CR and LF each become one \n, and backslash, semicolon and comma get a backslash: a,b
// followed by CR LF and c becomes a\,b\nc.
QString EscapeICalText(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\r') {
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            out += QLatin1String("\\n");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A double quote would end the quoted value early, so it turns into an apostrophe; control
// characters become blanks, since a line break would end the content line.
QString ICalQuotedParamText(const QString& Text) {
    QString out = Text;
    for (QChar& c : out) {
        if (c == u'"')
            c = u'\'';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return out;
}

QString ICalParamValue(const QString& Text) {
    for (const QChar c : Text)
        if (c == u';' || c == u':' || c == u',' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return u'"' + ICalQuotedParamText(Text) + u'"';
    return Text;
}

QString ICalCharsetParam(const QString& Text) {
    for (const QChar c : Text)
        if (c.unicode() > 0x7F) return QStringLiteral(";CHARSET=UTF-8");
    return QString();
}

// For TEXT values only. Addresses and recurrence rules are joined to their names directly, since
// escaping would put backslashes before the separators inside them.
QString MakeICalTextLine(const QString& Name, const QString& Text) {
    return Name + ICalCharsetParam(Text) + u':' + EscapeICalText(Text);
}

QString DurationToICal(double Days) {
    QString out = QStringLiteral("P");
    if (Days < 0) {
        out = QStringLiteral("-P");
        Days = -Days;
    }
    // Against rounding losses of the day fraction.
    Days += 1.0 / 86400000.0;
    const qint64 weeks = qint64(Days / 7);
    if (weeks != 0) out += QString::number(weeks) + u'W';
    Days -= double(weeks) * 7;
    const qint64 days = qint64(Days);
    if (days != 0) out += QString::number(days) + u'D';
    // The rest is peeled off unit by unit: 0.0625 days are 1.5 hours, so 1 hour, 30 minutes and,
    // rounded, 0 seconds, which gives PT1H30M.
    double rest = (Days - double(days)) * 24;
    const int hours = int(rest);
    rest = (rest - hours) * 60;
    const int minutes = int(rest);
    const int seconds = int(std::lround((rest - minutes) * 60));
    if (hours != 0 || minutes != 0 || seconds != 0) {
        out += u'T';
        if (hours != 0) out += QString::number(hours) + u'H';
        if (minutes != 0) out += QString::number(minutes) + u'M';
        if (seconds != 0) out += QString::number(seconds) + u'S';
    }
    // A bare "P" is no duration; zero is written as zero seconds.
    if (out.endsWith(u'P')) out += QLatin1String("T0S");
    return out;
}

QString DateTimeToICalUTC(TDateTime Value) {
    if (Value.IsEmpty()) return QString();
    // Whole seconds, rounded, before the zone conversion.
    const qint64 ms = (ICalMSecs(LocalToUTC(Value)) + 500) / 1000 * 1000;
    // Rounding the whole value lets the carry reach the other fields: 23:59:59.600 becomes
    // midnight of the next day, where rounding the decoded seconds alone would give 60.
    const TDateTime utc(double(ms) / 86400000.0);
    int y, mo, d, h, mi, s, msec;
    utc.DecodeDate(y, mo, d);
    utc.DecodeTime(h, mi, s, msec);
    return QStringLiteral("%1%2%3T%4%5%6Z")
        .arg(y, 4, 10, QChar(u'0'))
        .arg(mo, 2, 10, QChar(u'0'))
        .arg(d, 2, 10, QChar(u'0'))
        .arg(h, 2, 10, QChar(u'0'))
        .arg(mi, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'));
}

// Picks the form by the number itself: less than 365 days either way is a span, a value with a
// time of day becomes a UTC stamp, the rest a plain date. 0.5 gives PT12H, a whole day number
// eight digits such as 20240105.
QString DateTimeToICal(TDateTime Value) {
    if (std::fabs(Value.Value()) < 365) return DurationToICal(Value.Value());
    if (ICalHasTimeOfDay(Value)) return DateTimeToICalUTC(Value);
    return ICalDateText(Value);
}

bool ICalAllDay(TDateTime Start, TDateTime End) {
    return !ICalHasTimeOfDay(Start) && (End.IsEmpty() || !ICalHasTimeOfDay(End));
}

// Splits lines over 75 octets into pieces, where each later piece begins with the blank that marks
// a continuation and counts toward the 75. 160 ASCII characters give 75 characters, then a blank
// and 74, then a blank and 11.
void FoldICalLines(QStringList& Lines) {
    QStringList out;
    out.reserve(Lines.size());
    for (const QString& line : Lines) {
        // A UTF-16 unit needs at most 3 octets, so up to 25 units fit in any case; only longer
        // lines are converted to be measured.
        if (line.size() * 3 <= 75 || line.toUtf8().size() <= 75) {
            out << line;
            continue;
        }
        // Cut only between code points, so no UTF-8 sequence is split.
        QString piece;
        int octets = 0;
        int limit = 75;
        for (qsizetype i = 0; i < line.size();) {
            char32_t code = line[i].unicode();
            qsizetype units = 1;
            if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(line[i], line[i + 1]);
                units = 2;
            }
            const int len = ICalUtf8Length(code);
            if (octets + len > limit) {
                out << piece;
                piece = QStringLiteral(" ");
                octets = 1;
                limit = 75;
            }
            piece += line.mid(i, units);
            octets += len;
            i += units;
        }
        out << piece;
    }
    Lines = std::move(out);
}

QString ICalCommaText(const QStringList& Items) {
    QStringList parts;
    for (QString item : Items) {
        if (item.contains(u' ') || item.contains(u',') || item.contains(u'"')) {
            item.replace(QLatin1String("\""), QLatin1String("\"\""));
            item = u'"' + item + u'"';
        }
        parts << item;
    }
    return parts.join(u',');
}

// --- TParticipant ----------------------------------------------------------------

TParticipant::TParticipant() {
    // Parsing a bare line gives a new attendee its defaults: no parameters, an empty address, the
    // required role and the needs-action status.
    SetiCalStr(QStringLiteral("ATTENDEE:mailto:"));
}

bool TParticipant::SetiCalStr(const QString& Line) {
    // Checked before a field is touched, so a rejected line leaves the participant as it was.
    if (ICalValueColon(Line) < 0) {
        LogDiagnosticLine(QStringLiteral("iCalendar"),
                          QStringLiteral("An attendee without an address was left out: %1").arg(Line.left(120)));
        return false;
    }
    FParams = GetICalParams(Line);
    // A quote left open ends with the parameters; closed here, so that the
    // line is written back well-formed.
    if (FParams.count(u'"') % 2 != 0) FParams += u'"';
    MailTo = GetICalValue(Line);
    if (MailTo.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) MailTo.remove(0, 7);
    CommonName = ICalUnescapedText(GetICalParam(FParams, QStringLiteral("CN")));
    const QString role = GetICalParam(FParams, QStringLiteral("ROLE")).toUpper();
    // An unknown or absent role counts as required, which is also what iCalendar assumes when ROLE
    // is not given.
    PartRole = role == QLatin1String("OPT-PARTICIPANT")   ? cprOptional
               : role == QLatin1String("CHAIR")           ? cprChair
               : role == QLatin1String("NON-PARTICIPANT") ? cprNone
                                                          : cprRequired;
    const QString stat = GetICalParam(FParams, QStringLiteral("PARTSTAT")).toUpper();
    PartStat = cpsNeedsAction;
    for (int i = 1; i <= int(cpsInProcess); ++i)
        if (stat == QLatin1String(ICalStatWords[i])) PartStat = TPartStat(i);
    return true;
}

// Writes the fields back into the stored parameters, then builds the line from them. This changes
// FParams, but SetICalParam replaces by name, so a second call gives the same line.
QString TParticipant::GetiCalStr() {
    // The name is read back as text, so its backslashes are doubled; other
    // text escapes would show in readers that take the quoted value as it is.
    if (!CommonName.isEmpty())
        FParams = SetICalParam(FParams, QStringLiteral("CN"),
                               u'"' + ICalQuotedParamText(CommonName).replace(u'\\', QLatin1String("\\\\")) + u'"');
    FParams = SetICalParam(FParams, QStringLiteral("ROLE"), QLatin1String(ICalRoleWords[PartRole]));
    FParams = SetICalParam(FParams, QStringLiteral("PARTSTAT"), QLatin1String(ICalStatWords[PartStat]));
    if (PartStat == cpsNeedsAction)
        FParams = SetICalParam(FParams, QStringLiteral("RSVP"), QStringLiteral("TRUE"));
    QString line = QStringLiteral("ATTENDEE");
    if (!FParams.isEmpty()) line += u';' + FParams;
    // A calendar address is a URI, not TEXT: no backslash escapes.
    return line + QLatin1String(":mailto:") + MailTo;
}

QString TParticipant::FullString() const {
    return CommonName.isEmpty() ? MailTo : CommonName + QLatin1String(" <") + MailTo + u'>';
}

// --- TCalendarAttachment -------------------------------------------------------------

void TCalendarAttachment::LoadFromData(const QByteArray& Data, const QString& FileName) {
    QString base64 = Base64EncodeBytes(Data);
    // A line break inside the encoded text would end the ATTACH line; FoldICalLines cuts it to
    // length later.
    base64.remove(u'\r');
    base64.remove(u'\n');
    FStr = QStringLiteral("ATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=application/octet-stream;FILENAME=") +
           ICalParamValue(FileName) + u':' + base64;
}

void TCalendarAttachment::LoadFromStream(QIODevice& Stream, const QString& FileName) {
    if (!Stream.isSequential()) Stream.seek(0);
    LoadFromData(Stream.readAll(), FileName);
}

// --- TCalendarObject -------------------------------------------------------------------

TCalendarObject::TCalendarObject(QString Name, TCalendar* Calendar)
    : FName(std::move(Name)), FCalendar(Calendar) {}

TCalendarObject::~TCalendarObject() = default;

// A set end wins over a duration; with neither, the result is the zero date that WriteStartEnd
// takes as no end.
TDateTime TCalendarObject::GetEndTime() const {
    if (!EndTime.IsEmpty()) return EndTime;
    if (FDuration == 0) return TDateTime(0);
    return TDateTime(StartTime.Value() + FDuration);
}

// The properties are rebuilt on each call, so changed fields show up in the next write. An object
// with no properties leaves no empty BEGIN and END pair behind.
void TCalendarObject::WriteToLines(QStringList& Strings) {
    WriteProperties();
    if (FStrings.isEmpty()) return;
    Strings << QStringLiteral("BEGIN:") + FName;
    Strings << FStrings;
    Strings << QStringLiteral("END:") + FName;
}

QString TCalendarObject::PartList() const {
    QStringList parts;
    for (const auto& p : Participants)
        parts << p->FullString();
    return parts.join(QLatin1String(", "));
}

// The vector owns the participant through a unique_ptr, so the returned pointer stays valid when
// more are added and the vector moves its entries.
TParticipant* TCalendarObject::AddParticipant() {
    Participants.push_back(std::make_unique<TParticipant>());
    return Participants.back().get();
}

TParticipant* TCalendarObject::AddParticipant(const QString& Line) {
    auto participant = std::make_unique<TParticipant>();
    if (!participant->SetiCalStr(Line)) return nullptr;
    Participants.push_back(std::move(participant));
    return Participants.back().get();
}

void TCalendarObject::WriteOrganizer() {
    if (OrganizerEMail.isEmpty()) return;
    if (!Organizer.isEmpty())
        FStrings << QStringLiteral("ORGANIZER;CN=\"") + ICalQuotedParamText(Organizer) +
                        QLatin1String("\":mailto:") + OrganizerEMail;
    else
        FStrings << QStringLiteral("ORGANIZER:mailto:") + OrganizerEMail;
}

void TCalendarObject::WriteParticipants() {
    for (const auto& p : Participants)
        FStrings << p->GetiCalStr();
}

// Writes dates when neither end has a time of day, otherwise UTC times. AllowEqualEnd concerns the
// date form only: to-dos pass true and may end on their start day, events pass false.
void TCalendarObject::WriteStartEnd(bool AllowEqualEnd) {
    const TDateTime end = (!EndTime.IsEmpty() || FDuration != 0) ? GetEndTime() : TDateTime(0);
    if (StartTime.IsEmpty()) {
        if (!end.IsEmpty())
            FStrings << (ICalHasTimeOfDay(end) ? QStringLiteral("DTEND:") + DateTimeToICalUTC(end)
                                               : QStringLiteral("DTEND;VALUE=DATE:") + ICalDateText(end));
        return;
    }
    const bool dates = ICalAllDay(StartTime, end);
    if (!dates) {
        FStrings << QStringLiteral("DTSTART:") + DateTimeToICalUTC(StartTime);
        if (!end.IsEmpty()) FStrings << QStringLiteral("DTEND:") + DateTimeToICalUTC(end);
        return;
    }
    FStrings << QStringLiteral("DTSTART;VALUE=DATE:") + ICalDateText(StartTime);
    if (end.IsEmpty()) return;
    // Whole day numbers, with the same half millisecond as in ICalDateText. For a start and end on
    // day 45000 an event gets 45001 as its last day, while a to-do keeps 45000; an end before the
    // start is raised in the same way.
    double last = std::floor(end.Value() + 0.5 / 86400000.0);
    const double first = std::floor(StartTime.Value() + 0.5 / 86400000.0);
    // An all-day end is exclusive and after the start.
    if (!AllowEqualEnd && last <= first) last = first + 1;
    if (AllowEqualEnd && last < first) last = first;
    FStrings << QStringLiteral("DTEND;VALUE=DATE:") + ICalDateText(TDateTime(last));
}

// Published calendars and replies carry no sequence number. A cancellation gets a higher one than
// the request, so that it counts as the newer revision.
void TCalendarObject::WriteSequence() {
    if (!FCalendar) return;
    const QString method = FCalendar->Method();
    if (method == QLatin1String("REQUEST"))
        FStrings << QStringLiteral("SEQUENCE:0");
    else if (method == QLatin1String("CANCEL"))
        FStrings << QStringLiteral("SEQUENCE:1");
}

// --- TCalendarAlarm ------------------------------------------------------------------------

TCalendarAlarm::TCalendarAlarm() : TCalendarObject(QStringLiteral("VALARM"), nullptr) {}

void TCalendarAlarm::WriteProperties() {
    FStrings.clear();
    // Trigger holds two kinds of value: from 365 up, in either direction, it is a point in time,
    // below that an offset in days, so -1/96 gives TRIGGER:-PT15M.
    if (std::fabs(Trigger) >= 365)
        FStrings << QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + DateTimeToICalUTC(TDateTime(Trigger));
    else if (Trigger != 0)
        FStrings << QStringLiteral("TRIGGER:") + DurationToICal(Trigger);
    if (Duration != 0) FStrings << QStringLiteral("DURATION:") + DurationToICal(Duration);
    if (FRepeat != 0) FStrings << QStringLiteral("REPEAT:") + QString::number(FRepeat);
    if (!Action.isEmpty()) FStrings << QStringLiteral("ACTION:") + Action;
    if (!Description.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (!Attach.isEmpty()) FStrings << QStringLiteral("ATTACH:") + Attach;
}

// --- TCalendarEvent ------------------------------------------------------------------------

TCalendarEvent::TCalendarEvent(TCalendar* Calendar)
    : TCalendarObject(QStringLiteral("VEVENT"), Calendar), FDTStamp(TDateTime::Now()) {}

void TCalendarEvent::SetRecurrenceIDAsDateTime(TDateTime Value) {
    RecurrenceID = Value.IsEmpty() ? QString() : DateTimeToICal(Value);
}

void TCalendarEvent::WriteProperties() {
    FStrings.clear();
    WriteOrganizer();
    WriteParticipants();
    FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (!UID.isEmpty()) FStrings << QStringLiteral("UID:") + UID;
    WriteSequence();
    FStrings << MakeICalTextLine(QStringLiteral("SUMMARY"), Summary);
    WriteStartEnd(false);
    FStrings << QStringLiteral("CLASS:") + ICalClassWord(Private);
    if (!FDTStamp.IsEmpty()) FStrings << QStringLiteral("DTSTAMP:") + DateTimeToICalUTC(FDTStamp);
    if (!Location.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("LOCATION"), Location);
    if (!LastModified.IsEmpty())
        FStrings << QStringLiteral("LAST-MODIFIED:") + DateTimeToICalUTC(LastModified);
    if (!RecurrenceID.isEmpty()) {
        // A date names the occurrence of an all-day series.
        const bool date = RecurrenceID.size() == 8 && !RecurrenceID.contains(u'T');
        FStrings << (date ? QStringLiteral("RECURRENCE-ID;VALUE=DATE:") : QStringLiteral("RECURRENCE-ID:")) +
                        RecurrenceID;
    }
    if (!Categories.isEmpty())
        FStrings << MakeICalTextLine(QStringLiteral("CATEGORIES"), ICalCommaText(Categories));
    if (!RepeatRule.isEmpty()) FStrings << QStringLiteral("RRULE:") + RepeatRule;
    for (const auto& alarm : Alarms)
        alarm->WriteToLines(FStrings);
    for (const auto& attachment : ObjectAttachments)
        FStrings << attachment->FStr;
}

// --- TCalendarToDo -------------------------------------------------------------------------

TCalendarToDo::TCalendarToDo(TCalendar* Calendar)
    : TCalendarObject(QStringLiteral("VTODO"), Calendar), FDTStamp(TDateTime::Now()) {}

void TCalendarToDo::WriteProperties() {
    FStrings.clear();
    if (!UID.isEmpty()) FStrings << QStringLiteral("UID:") + UID;
    WriteSequence();
    if (!ParentUID.isEmpty()) FStrings << QStringLiteral("RELATED-TO:") + ParentUID;
    if (!LastModified.IsEmpty())
        FStrings << QStringLiteral("LAST-MODIFIED:") + DateTimeToICalUTC(LastModified);
    WriteStartEnd(true);
    WriteOrganizer();
    WriteParticipants();
    if (!Summary.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("SUMMARY"), Summary);
    if (!Description.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("DESCRIPTION"), Description);
    if (PercentComplete != 0)
        FStrings << QStringLiteral("PERCENT-COMPLETE:") + QString::number(PercentComplete);
    if (Priority != 0) FStrings << QStringLiteral("PRIORITY:") + QString::number(Priority);
    FStrings << QStringLiteral("CLASS:") + ICalClassWord(Private);
    if (!Location.isEmpty()) FStrings << MakeICalTextLine(QStringLiteral("LOCATION"), Location);
    if (!FDTStamp.IsEmpty()) FStrings << QStringLiteral("DTSTAMP:") + DateTimeToICalUTC(FDTStamp);
    if (!Categories.isEmpty())
        FStrings << MakeICalTextLine(QStringLiteral("CATEGORIES"), ICalCommaText(Categories));
    if (!RepeatRule.isEmpty()) FStrings << QStringLiteral("RRULE:") + RepeatRule;
    for (const auto& alarm : Alarms)
        alarm->WriteToLines(FStrings);
    for (const auto& attachment : ObjectAttachments)
        FStrings << attachment->FStr;
}

// --- TCalendar -----------------------------------------------------------------------------

TCalendar::TCalendar() = default;
TCalendar::~TCalendar() = default;

// The new event keeps a pointer to this calendar to ask for its method, so the calendar must stay
// at the same address while its objects live.
TCalendarEvent* TCalendar::AddEvent() {
    Events.push_back(std::make_unique<TCalendarEvent>(this));
    return Events.back().get();
}

TCalendarToDo* TCalendar::AddToDo() {
    ToDos.push_back(std::make_unique<TCalendarToDo>(this));
    return ToDos.back().get();
}

// When several flags are set, reply wins over cancel and cancel over request. WriteSequence
// compares these same words to choose its number.
QString TCalendar::Method() const {
    if (AsReply) return QStringLiteral("REPLY");
    if (AsCancel) return QStringLiteral("CANCEL");
    if (AsRequest) return QStringLiteral("REQUEST");
    return QStringLiteral("PUBLISH");
}

void TCalendar::WriteLines() {
    FStrings.clear();
    FStrings << QStringLiteral("BEGIN:VCALENDAR");
    // RFC 5545 requires PRODID in every document.
    FStrings << QStringLiteral("PRODID:") + (ProdID.isEmpty() ? QString::fromLatin1(VexaProdID) : ProdID);
    FStrings << QStringLiteral("VERSION:2.0") << QStringLiteral("CALSCALE:GREGORIAN");
    FStrings << QStringLiteral("METHOD:") + Method();
    for (const auto& event : Events)
        event->WriteToLines(FStrings);
    for (const auto& todo : ToDos)
        todo->WriteToLines(FStrings);
    FStrings << QStringLiteral("END:VCALENDAR");
    FoldICalLines(FStrings);
}

// Regenerates the lines from the present state on each call. The last line ends with CR LF like
// the others, as the format asks.
QByteArray TCalendar::StoreToBytes() {
    WriteLines();
    QByteArray bytes;
    for (const QString& line : FStrings) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void TCalendar::StoreToStream(QIODevice& Stream) {
    Stream.write(StoreToBytes());
}

} // namespace iCal
