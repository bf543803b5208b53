/*
 * Maps calendars, events and reminders of the Google Calendar web API to objects and writes
 * changes back. SetJSON parses the server's text into fields and keeps the text; JSON starts from
 * that kept text and replaces the members it manages, so members unknown here survive an update.
 * Setters raise FChanged, and Store sends what is marked: the calendar first, since events need
 * its ID in their path, then the marked deletions, then the events. Requests go through the owning
 * TGCalendars, whose Answer holds the latest reply and so has to be read before the next request.
 */
#include "sync/google/GCalendar.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/web/WebAPIClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

namespace GoogleCalendar {

namespace {

// Malformed text, or JSON that is not an object, gives an empty object and no exception, so the
// readers below see absent members instead of failing.
QJsonObject GCObjectOf(const QString& Text) {
    if (Text.isEmpty()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QString GCText(const QJsonObject& Object) {
    return QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Indented));
}

// A missing member, or one that is not a string, reads as an empty string.
QString GCString(const QJsonObject& Object, const char* Name) {
    return Object.value(QLatin1String(Name)).toString();
}

// The order matters: pairs are folded first, then lone carriage returns, and just then is each
// line feed expanded. Thus "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc"; expanding at once
// would turn an existing pair into "\r\r\n".
QString GCLinesCRLF(QString Text) {
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Text;
}

// Gives local time; a value of 0 stands for no time, both for empty text and for text that cannot
// be parsed.
TDateTime GCTime(const QString& Text) {
    if (Text.isEmpty()) return TDateTime(0);
    try {
        // Google writes event times in the calendar's zone with its offset
        // ("10:00:00+01:00"); that instant is taken to local time, or an
        // event of a calendar in another zone than this computer's would
        // move by the difference.
        static const QRegularExpression offset(QStringLiteral("T.*([+-])(\\d{2}):?(\\d{2})$"));
        const QRegularExpressionMatch m = offset.match(Text.trimmed());
        // Text without a numeric offset, such as a plain date or a time ending in Z, is left to
        // ParseISODateTime as it is.
        if (!m.hasMatch()) return ParseISODateTime(Text);
        // The offset in signed minutes: "+01:00" gives 60 and "-05:30" gives -330. The sign is
        // applied to the sum, so the minutes count in the same direction as the hours.
        const int minutes = (m.captured(2).toInt() * 60 + m.captured(3).toInt()) * (m.captured(1) == u"-" ? -1 : 1);
        // The capture position counts from the trimmed text, so the same trimming is needed before
        // cutting the offset off.
        const TDateTime wall = ParseISODateTime(Text.trimmed().left(m.capturedStart(1)));
        // Local time is UTC plus offset, so the offset is subtracted: 10:00 at +01:00 is 09:00
        // UTC. Times count in days, hence the division by the 1440 minutes of a day.
        return UTCToLocal(TDateTime(wall.Value() - minutes / 1440.0));
    } catch (const std::exception&) {
        // A time the server wrote in another form reads as none.
        return TDateTime(0);
    }
}

QString GCDate(TDateTime Time) {
    return Time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

// The local time with this computer's offset: the event's "timeZone" (kept
// as the server had it, for its recurrence) may be another zone, and a time
// without an offset would be read in that zone.
QString GCDateTime(TDateTime Time) {
    // The offset is taken at the given time, not now, so summer time is right for that date.
    // Rounding is needed because the difference of two day fractions may come out as 59.9999
    // minutes, which a plain cast would cut to 59.
    const int minutes = int(std::lround((Time.Value() - LocalToUTC(Time).Value()) * 1440.0));
    // The sign is written separately and the digits come from the absolute value: -330 gives
    // "-05:30", whereas dividing the negative number would put a sign into both parts.
    const int a = std::abs(minutes);
    return Time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(minutes < 0 ? u'-' : u'+'))
               .arg(a / 60, 2, 10, QLatin1Char('0'))
               .arg(a % 60, 2, 10, QLatin1Char('0'));
}

// Accepts a null calendar; that and a blank zone fall back to Etc/GMT, so a zone name is always
// returned.
QString GCZone(const TGCalendar* Calendar) {
    const QString zone = Calendar ? Calendar->TimeZone().trimmed() : QString();
    return zone.isEmpty() ? QStringLiteral("Etc/GMT") : zone;
}

// Appends to List without clearing it. Callers pass either an event or a calendar as the owner and
// null for the other. Entries with a method other than popup or email are dropped.
void GCReadReminders(const QJsonArray& Items, std::vector<std::unique_ptr<TGReminder>>& List, TGEvent* Event,
                     TGCalendar* Calendar) {
    for (const QJsonValue& item : Items) {
        const QJsonObject o = item.toObject();
        const QString method = GCString(o, "method");
        if (method != u"popup" && method != u"email") continue;
        auto reminder = std::make_unique<TGReminder>(Event, Calendar);
        // Read straight into the fields: reading marks nothing changed.
        List.push_back(std::move(reminder));
        TGReminder* r = List.back().get();
        // The setters do raise the owner's FChanged through Changed; both SetJSON methods clear it
        // again as their last step.
        r->SetMethod(method == u"email" ? rmEmail : rmPopUp);
        r->SetMinutes(o.value(QLatin1String("minutes")).toInt());
    }
}

QJsonObject GCReminderObject(const TGReminder& Reminder) {
    return QJsonObject{{"minutes", Reminder.Minutes()},
                       {"method", Reminder.Method() == rmEmail ? QStringLiteral("email") : QStringLiteral("popup")}};
}

// The position is the numeric value of TCalendarAccessRole, so the order must match that
// enumeration. Entry 0 is a placeholder that the lookup in TGCalendar::SetJSON skips.
const char* const GCAccessRoles[] = {"", "freeBusyReader", "reader", "writer", "owner"};

} // namespace

// --- TGReminder -----------------------------------------------------------------

void TGReminder::Changed() {
    // A reminder has no stored state of its own: it is sent inside its event or calendar, so the
    // change is recorded on whichever owner is set.
    if (FEvent) FEvent->FChanged = true;
    if (FCalendar) FCalendar->FChanged = true;
}

void TGReminder::SetMethod(TReminderMethod Value) {
    if (Value == FMethod) return;
    FMethod = Value;
    Changed();
}

void TGReminder::SetMinutes(int Value) {
    if (Value == FMinutes) return;
    FMinutes = Value;
    Changed();
}

// --- TGEvent --------------------------------------------------------------------

TGEvent::TGEvent(TGCalendar* Calendar) : FCalendar(Calendar) {}
TGEvent::~TGEvent() = default;

// Once stored, the ID is the event's address on the server, and changing it would send updates to
// another event. Setting the same value again is allowed; SetJSON writes the field directly.
void TGEvent::SetID(const QString& Value) {
    if (Value == FID) return;
    if (Stored) throw EVexaError(QStringLiteral("Event is stored. Can not change ID for this event."));
    FID = Value;
}

// Just false has an effect. A held URI with the flag off then makes Store ask the server to take
// conference changes, while JSON has left the conference out.
void TGEvent::SetGoogleMeetAssigned(bool Value) {
    if (!Value) FHasGoogleMeet = false;
}

void TGEvent::SetRemindersUseDefault(bool Value) {
    if (Value == FRemindersUseDefault) return;
    FRemindersUseDefault = Value;
    FChanged = true;
}

// The event keeps ownership. The returned pointer ends with DeleteReminder or the next SetJSON
// that reads new text, which rebuilds the list.
TGReminder* TGEvent::NewReminder() {
    FReminders.push_back(std::make_unique<TGReminder>(this, nullptr));
    FChanged = true;
    return FReminders.back().get();
}

// Index is not checked here and must be within the list; erasing outside it is undefined.
void TGEvent::DeleteReminder(int Index) {
    FReminders.erase(FReminders.begin() + Index);
    FChanged = true;
}

// Builds 12 characters, choosing first among small letters, capitals and digits with equal chance,
// then a character within that group. JSON takes a fresh one whenever it writes a conference
// request, so separate requests are told apart.
QString MakeRequestId() {
    QString id;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 12; ++i) {
        switch (random->bounded(3)) {
        case 0: id += QChar(u'a' + random->bounded(26)); break;
        case 1: id += QChar(u'A' + random->bounded(26)); break;
        default: id += QChar(u'0' + random->bounded(10)); break;
        }
    }
    return id;
}

// Not a plain getter: the result also replaces FJSON and becomes the base of the next call.
// Optional members are removed first and inserted again just when filled, so a text the user
// emptied does not linger from the server's copy.
QString TGEvent::JSON() {
    QJsonObject o = GCObjectOf(FJSON);
    o.insert("summary", Title);
    o.remove("id");
    o.remove("etag");
    o.remove("description");
    if (!Description.trimmed().isEmpty()) o.insert("description", Description);
    o.remove("location");
    if (!Location.trimmed().isEmpty()) o.insert("location", Location);
    // Edits the held start or end object in place. Switching between all-day and timed has to
    // remove the other form's members, since a time is either a date or a dateTime. An existing
    // timeZone stays; one is added just where none is held.
    const auto writeTime = [&](const char* member, TDateTime time) {
        QJsonObject t = o.value(QLatin1String(member)).toObject();
        if (AllDay) {
            t.remove("dateTime");
            t.remove("timeZone");
            t.insert("date", GCDate(time));
        } else {
            t.remove("date");
            t.insert("dateTime", GCDateTime(time));
            if (!t.contains(QLatin1String("timeZone"))) t.insert("timeZone", GCZone(FCalendar));
        }
        o.insert(QLatin1String(member), t);
    };
    writeTime("start", StartTime);
    writeTime("end", EndTime);
    QJsonArray overrides;
    // With the calendar's defaults in use the overrides go out empty; otherwise at most the first
    // five reminders are sent.
    if (!FRemindersUseDefault)
        for (size_t i = 0; i < FReminders.size() && i < 5; ++i)
            overrides.append(GCReminderObject(*FReminders[i]));
    o.insert("reminders", QJsonObject{{"useDefault", FRemindersUseDefault}, {"overrides", overrides}});
    // The first rule line is ours; every other line the server holds (the
    // exception and extra dates, further rules) stays, or updating a series
    // would bring deleted occurrences back or drop some of its occurrences.
    // A series of extra dates alone reads with no rule: its lines stay too,
    // unless a rule that was read has been emptied (the series ended).
    const QJsonArray heldLines = o.value(QLatin1String("recurrence")).toArray();
    if (RepeatRule.trimmed().isEmpty()) {
        // FReadRepeatRule is the rule as last parsed, which is what tells an ended series from one
        // that had no rule to begin with.
        if (!FReadRepeatRule.trimmed().isEmpty() || heldLines.isEmpty()) o.remove("recurrence");
    } else {
        // Held lines EXDATE, RRULE:A, RRULE:B with a new rule C become EXDATE, RRULE:C, RRULE:B:
        // the first rule is replaced in its place and the rest keep their order.
        QJsonArray lines;
        bool placed = false;
        for (const QJsonValue& line : heldLines) {
            if (!placed && line.toString().startsWith(QLatin1String("RRULE:"))) {
                lines.append(QStringLiteral("RRULE:") + RepeatRule);
                placed = true;
            } else {
                lines.append(line);
            }
        }
        // No rule line was held, as for a new series or one of extra dates alone, so the rule goes
        // in front of the kept lines.
        if (!placed) lines.prepend(QStringLiteral("RRULE:") + RepeatRule);
        o.insert("recurrence", lines);
    }
    o.insert("status", Status == esTentative   ? QStringLiteral("tentative")
                       : Status == esCancelled ? QStringLiteral("cancelled")
                                               : QStringLiteral("confirmed"));
    // Indexed by Privacy; the list in SetJSON has the same order, and both must follow the
    // enumeration.
    static const char* const visibility[] = {"default", "public", "private", "confidential"};
    o.insert("visibility", QLatin1String(visibility[Privacy]));
    o.remove("recurringEventId");
    o.remove("originalStartTime");
    // An exception names its series and the start the occurrence would have had. That start is
    // written in the form AllDay selects, like the event's own times.
    if (!FOriginalEventID.trimmed().isEmpty()) {
        o.insert("recurringEventId", FOriginalEventID);
        o.insert("originalStartTime",
                 AllDay ? QJsonObject{{"date", GCDate(FOriginalStartTime)}}
                        : QJsonObject{{"dateTime", GCDateTime(FOriginalStartTime)}, {"timeZone", GCZone(FCalendar)}});
    }
    o.remove("colorId");
    if (!ColorKey.trimmed().isEmpty()) o.insert("colorId", ColorKey);
    o.remove("conferenceDataVersion");
    o.remove("conferenceData");
    // A new conference is requested just when none is held and none is under way: pending and
    // success block it, while none and failure let it through. The server heeds this member only
    // with the conferenceDataVersion parameter that Store adds.
    if (!FHasGoogleMeet && FGoogleMeetURI.isEmpty() &&
        (FGoogleMeetRequestStatus == gmrsNone || FGoogleMeetRequestStatus == gmrsFailure))
        o.insert("conferenceData",
                 QJsonObject{{"createRequest", QJsonObject{{"conferenceSolutionKey", QJsonObject{{"type", "hangoutsMeet"}}},
                                                           {"requestId", MakeRequestId()}}}});
    FJSON = GCText(o);
    return FJSON;
}

// Text equal to the held one is ignored, so field values set since then stay as they are. Any
// other text marks the event as stored, even before it is parsed.
void TGEvent::SetJSON(const QString& Text) {
    if (Text == FJSON) return;
    Stored = true;
    FJSON = Text;
    const QJsonObject o = GCObjectOf(Text);
    FID = GCString(o, "id");
    FETag = GCString(o, "etag");
    Title = GCString(o, "summary");
    Description = GCLinesCRLF(GCString(o, "description"));
    Location = GCString(o, "location");
    CreatedTime = GCTime(GCString(o, "created"));
    UpdatedTime = GCTime(GCString(o, "updated"));
    AllDay = false;
    if (o.contains(QLatin1String("start"))) {
        const QJsonObject start = o.value(QLatin1String("start")).toObject();
        // The presence of "date" in the start is what makes an event all-day; the end is then read
        // in whichever form it has.
        if (start.contains(QLatin1String("date"))) {
            AllDay = true;
            StartTime = GCTime(GCString(start, "date"));
        } else {
            StartTime = GCTime(GCString(start, "dateTime"));
        }
    }
    if (o.contains(QLatin1String("end"))) {
        const QJsonObject end = o.value(QLatin1String("end")).toObject();
        EndTime = GCTime(end.contains(QLatin1String("date")) ? GCString(end, "date") : GCString(end, "dateTime"));
    }
    FReminders.clear();
    const QJsonObject reminders = o.value(QLatin1String("reminders")).toObject();
    FRemindersUseDefault = reminders.value(QLatin1String("useDefault")).toBool();
    GCReadReminders(reminders.value(QLatin1String("overrides")).toArray(), FReminders, this, nullptr);
    RepeatRule.clear();
    // Takes just the first rule and strips the six characters of "RRULE:", so "RRULE:FREQ=DAILY"
    // gives "FREQ=DAILY". The other lines stay in FJSON, where JSON picks them up again.
    for (const QJsonValue& line : o.value(QLatin1String("recurrence")).toArray())
        if (line.toString().startsWith(QLatin1String("RRULE:"))) {
            RepeatRule = line.toString().mid(6);
            break;
        }
    // Kept beside the editable rule so that JSON can see later whether a rule has been emptied.
    FReadRepeatRule = RepeatRule;
    const QString status = GCString(o, "status");
    Status = status == u"confirmed" ? esConfirmed : status == u"cancelled" ? esCancelled : esTentative;
    FOriginalEventID = GCString(o, "recurringEventId");
    FOriginalStartTime = TDateTime(0);
    if (!FOriginalEventID.isEmpty() && o.contains(QLatin1String("originalStartTime"))) {
        const QJsonObject original = o.value(QLatin1String("originalStartTime")).toObject();
        FOriginalStartTime = GCTime(original.contains(QLatin1String("date")) ? GCString(original, "date")
                                                                            : GCString(original, "dateTime"));
    }
    const QString visibility = GCString(o, "visibility");
    if (!visibility.isEmpty()) {
        static const char* const names[] = {"default", "public", "private", "confidential"};
        for (int i = 0; i < 4; ++i)
            if (visibility.contains(QLatin1String(names[i]))) {
                Privacy = TEventPrivacy(i);
                break;
            }
    }
    ColorKey = GCString(o, "colorId");
    FEventType = GCString(o, "eventType");
    FGoogleMeetURI.clear();
    FGoogleMeetRequestStatus = gmrsNone;
    GoogleMeetRequest = false;
    if (o.contains(QLatin1String("conferenceData"))) {
        const QJsonObject conference = o.value(QLatin1String("conferenceData")).toObject();
        if (conference.contains(QLatin1String("createRequest"))) {
            GoogleMeetRequest = true;
            // The status code sits three levels down; a missing level reads as an empty object, so
            // the chain ends in an empty string and the status in gmrsNone.
            const QString code = conference.value(QLatin1String("createRequest"))
                                     .toObject()
                                     .value(QLatin1String("status"))
                                     .toObject()
                                     .value(QLatin1String("statusCode"))
                                     .toString();
            FGoogleMeetRequestStatus = code == u"pending"   ? gmrsPending
                                       : code == u"success" ? gmrsSuccess
                                       : code == u"failure" ? gmrsFailure
                                                            : gmrsNone;
        }
        // Just the first entry point is looked at; without a uri there the event counts as having
        // no Meet address.
        const QJsonArray entries = conference.value(QLatin1String("entryPoints")).toArray();
        if (!entries.isEmpty() && entries.first().toObject().contains(QLatin1String("uri"))) {
            FGoogleMeetURI = GCString(entries.first().toObject(), "uri");
            FHasGoogleMeet = !FGoogleMeetURI.isEmpty();
        }
    }
    // Has to come last, because reading the reminders has raised the flag.
    FChanged = false;
}

// In batch mode, or while the calendar has no ID to build a path from, the event is just marked;
// TGCalendar::Store sends it later.
void TGEvent::Store(bool Batch, bool SendNotifications) {
    if (Batch || FCalendar->ID().isEmpty()) {
        FChanged = true;
        return;
    }
    TGCalendars::TGRequest request;
    // POST creates an event in the collection; PUT replaces a stored one, which is why its ID
    // joins the path.
    request.Method = Stored ? "PUT" : "POST";
    request.Path = FCalendar->EventsPath();
    if (Stored) request.Path += u'/' + EncodeURLID(FID);
    if (SendNotifications) request.Path += QStringLiteral("?sendNotifications=true");
    // Conference data is heeded in two cases: a Meet was requested and has no address yet, or an
    // address is held but the Meet was taken off. The parameter is joined with & or ? depending on
    // whether the notification parameter came first.
    if ((GoogleMeetRequest && FGoogleMeetURI.isEmpty()) || (!FGoogleMeetURI.isEmpty() && !FHasGoogleMeet))
        request.Path += request.Path.contains(u'?') ? QStringLiteral("&conferenceDataVersion=1")
                                                   : QStringLiteral("?conferenceDataVersion=1");
    request.RateLimit = true;
    request.Body = JSON().toUtf8();
    int status;
    try {
        status = FCalendar->FCalendars->Request(request);
    } catch (const EHTTPStatusError& e) {
        // Refused: not stored again. Throttled to the end: still to store.
        if (e.Status() == 403 && !FCalendar->FCalendars->Answer().contains("rateLimitExceeded")) FChanged = false;
        // Passing the error on also ends the event loop in TGCalendar::Store; the events it has
        // not reached keep their marks.
        throw;
    }
    // The reply carries what the server assigned, such as the ID and etag of a new event, so it is
    // read back in full.
    if (status == 200 || status == 201) SetJSON(QString::fromUtf8(FCalendar->FCalendars->Answer()));
    Stored = true;
    FChanged = false;
}

void TGEvent::Delete(bool Batch) {
    FCalendar->DeleteEvent(FCalendar->IndexOfEvent(this), Batch);
}

// The server moves the event first: if that request throws, both lists are still unchanged. When
// the event or either calendar has no ID yet, the move is local only.
void TGEvent::MoveTo(TGCalendar* Target, bool SendNotifications) {
    if (!Target || Target == FCalendar) return;
    if (!FID.isEmpty() && !FCalendar->ID().isEmpty() && !Target->ID().isEmpty())
        FCalendar->FCalendars->MoveEventToCalendar(FID, FCalendar->ID(), Target->ID(), SendNotifications);
    // Holding the pointer here keeps this object alive between leaving the old list and joining
    // the new one. FCalendar still has to name the old calendar for this call.
    std::unique_ptr<TGEvent> self = FCalendar->TakeEvent(this);
    FCalendar = Target;
    Target->FEvents.push_back(std::move(self));
}

// Copies the series through its JSON and then overwrites what differs. SetJSON has to come first,
// since it fills the same fields that are set after it.
TGEvent* TGEvent::NewRecurrenceException(TDateTime ExceptionStartTime) {
    TGEvent* exception = FCalendar->NewEvent();
    exception->SetJSON(JSON());
    exception->FID.clear();
    // SetJSON has just noted the series' rule as read, so emptying it makes JSON drop the
    // recurrence lines from the exception.
    exception->RepeatRule.clear();
    exception->FOriginalEventID = FID;
    exception->FOriginalStartTime = ExceptionStartTime;
    exception->StartTime = ExceptionStartTime;
    // Keeps the series' length: for an event from 09:00 to 10:30, an exception starting at 14:00
    // ends at 15:30.
    exception->EndTime = TDateTime(double(ExceptionStartTime) + (double(EndTime) - double(StartTime)));
    return exception;
}

// --- TGCalendar -----------------------------------------------------------------

TGCalendar::TGCalendar(TGCalendars* Calendars) : FCalendars(Calendars) {}
TGCalendar::~TGCalendar() = default;

// Generates the plain text setters. An equal value returns early, so assigning what is already
// there causes no request on the next Store.
#define GC_SETTER(Name, Field)                                                                                   \
    void TGCalendar::Set##Name(const QString& Value) {                                                           \
        if (Value == Field) return;                                                                              \
        Field = Value;                                                                                           \
        FChanged = true;                                                                                         \
    }
GC_SETTER(Name, FName)
GC_SETTER(NameOverride, FNameOverride)
GC_SETTER(Description, FDescription)
GC_SETTER(Location, FLocation)
GC_SETTER(TimeZone, FTimeZone)
#undef GC_SETTER

void TGCalendar::SetColorKey(const QString& Value) {
    // The key decides the colour, through the palette of the owning TGCalendars. SetColor works
    // the other way round, so the two fields follow each other.
    if (Value == FColorKey) return;
    FColorKey = Value;
    FChanged = true;
    FColor = FCalendars->GetCalendarColor(Value);
}

void TGCalendar::SetColor(TGColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    FChanged = true;
    // The key survives only if the palette has exactly this colour. For any other colour it stays
    // empty, and Store then sends the colour by its RGB value.
    FColorKey.clear();
    for (int i = 0; i < FCalendars->CalendarColorsCount(); ++i)
        if (FCalendars->GetCalendarColor(i) == Value) {
            FColorKey = FCalendars->GetCalendarColorKey(i);
            break;
        }
}

// Not a plain getter: each call asks the server and waits for the reply. It also replaces a value
// given to SetPublicAccessType that has not been stored yet.
TCalendarPublicAccessType TGCalendar::PublicAccessType() {
    FPublicAccessType = atNone;
    FPublicAccessKnown = true;
    try {
        TGCalendars::TGRequest request;
        request.Method = "GET";
        request.Path = QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(FID) + QStringLiteral("/acl/default");
        request.ContentType = "application/x-www-form-urlencoded";
        if (FCalendars->Request(request) == 200) {
            const QString role = GCString(ParseJSONObject(FCalendars->Answer()), "role");
            if (role == u"freeBusyReader") FPublicAccessType = atFreeBusyReader;
            else if (role == u"reader") FPublicAccessType = atReader;
        }
    } catch (const std::exception&) {
        // Unknown reads as not public; nothing is written from a guess
        // because the rule is written only when it was read or set.
        FPublicAccessType = atNone;
        FPublicAccessKnown = false;
    }
    return FPublicAccessType;
}

void TGCalendar::SetPublicAccessType(TCalendarPublicAccessType Value) {
    // Set before the comparison, so that choosing the value already held still counts as a
    // decision and the rule is written with the next changed Store.
    FPublicAccessKnown = true;
    if (Value == FPublicAccessType) return;
    FPublicAccessType = Value;
    FChanged = true;
}

// The same text serves as the body for the calendar itself and for the user's list entry. A
// calendar without held text starts as selected. As with events, the result replaces FJSON.
QString TGCalendar::JSON() {
    QJsonObject o = FJSON.isEmpty() ? QJsonObject{{"selected", true}} : GCObjectOf(FJSON);
    o.remove("kind");
    o.insert("summary", FName);
    if (!FNameOverride.trimmed().isEmpty()) o.insert("summaryOverride", FNameOverride);
    o.remove("id");
    o.remove("etag");
    o.remove("accessRole");
    o.remove("description");
    o.remove("location");
    if (!FDescription.trimmed().isEmpty()) o.insert("description", FDescription);
    if (!FLocation.trimmed().isEmpty()) o.insert("location", FLocation);
    if (!FTimeZone.trimmed().isEmpty()) o.insert("timeZone", FTimeZone);
    o.remove("colorId");
    if (!FColorKey.trimmed().isEmpty()) o.insert("colorId", FColorKey);
    o.remove("backgroundColor");
    o.remove("foregroundColor");
    // A colour of -1 means none, and then neither colour member is sent. Otherwise the value is
    // cut to its 24 colour bits before it is converted.
    if (FColor != -1) {
        FColor &= 0xffffff;
        o.insert("backgroundColor", ColorToGoogleColor(FColor));
        o.insert("foregroundColor", QStringLiteral("#000000"));
    }
    QJsonArray reminders;
    for (const auto& r : FDefaultReminders)
        reminders.append(GCReminderObject(*r));
    o.insert("defaultReminders", reminders);
    FJSON = GCText(o);
    return FJSON;
}

// Starts from defaults so that nothing of the earlier text remains where the new one is silent; a
// text without an access role reads as owner.
void TGCalendar::SetJSON(const QString& Text) {
    if (Text == FJSON) return;
    FColor = -1;
    FAccessRole = marOwner;
    FIsGoogleMeetAllowed = false;
    FDefaultReminders.clear();
    FJSON = Text;
    const QJsonObject o = GCObjectOf(Text);
    FID = GCString(o, "id");
    FETag = GCString(o, "etag");
    FName = GCString(o, "summary");
    FNameOverride = GCString(o, "summaryOverride");
    FDescription = GCLinesCRLF(GCString(o, "description"));
    FLocation = GCString(o, "location");
    FTimeZone = GCString(o, "timeZone");
    // Must come before the background colour is read: the key brings the palette's colour, and an
    // explicit RGB value then takes precedence over it.
    SetColorKey(GCString(o, "colorId"));
    FPrimary = o.value(QLatin1String("primary")).toBool();
    if (o.contains(QLatin1String("backgroundColor"))) FColor = GoogleColorToColor(GCString(o, "backgroundColor"));
    if (o.contains(QLatin1String("accessRole"))) {
        const QString role = GCString(o, "accessRole");
        // A role that is present but not in the table stays at marNoRestrictions, unlike an absent
        // one.
        FAccessRole = marNoRestrictions;
        for (int i = 1; i < 5; ++i)
            if (role == QLatin1String(GCAccessRoles[i])) FAccessRole = TCalendarAccessRole(i);
    }
    GCReadReminders(o.value(QLatin1String("defaultReminders")).toArray(), FDefaultReminders, nullptr, this);
    const QJsonObject conference = o.value(QLatin1String("conferenceProperties")).toObject();
    if (conference.contains(QLatin1String("allowedConferenceSolutionTypes")))
        FIsGoogleMeetAllowed =
            conference.value(QLatin1String("allowedConferenceSolutionTypes")).toArray().contains(QJsonValue("hangoutsMeet"));
    // Comes last, because SetColorKey and the default reminders may have raised the flag above.
    FChanged = false;
}

void TGCalendar::Store() {
    if (FChanged) {
        TGCalendars::TGRequest request;
        request.RateLimit = true;
        // The body is built when the request is prepared, not here, so an attempt that is repeated
        // is built from the current fields.
        request.Prepare = [this](TGCalendars::TGRequest& r) { r.Body = JSON().toUtf8(); };
        if (!FID.trimmed().isEmpty()) {
            request.Method = "PUT";
            request.Path = QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(FID);
        } else {
            request.Method = "POST";
            request.Path = QStringLiteral("/calendar/v3/calendars");
        }
        const int status = FCalendars->Request(request);
        // Needed at once: the paths of the list entry, the access rule and the events are built
        // from this ID, and the next request replaces the answer.
        if (status == 200 || status == 201) FID = GCString(ParseJSONObject(FCalendars->Answer()), "id");
        if (!FID.trimmed().isEmpty()) {
            // A second write, because colour, overriding name and default reminders belong to the
            // user's calendar list entry and not to the calendar itself.
            TGCalendars::TGRequest entry;
            entry.RateLimit = true;
            entry.Method = "PUT";
            entry.Prepare = [this](TGCalendars::TGRequest& r) {
                r.Body = JSON().toUtf8();
                r.Path = QStringLiteral("/calendar/v3/users/me/calendarList/") + EncodeURLID(FID);
                // The parameter is needed when the colour is not the one its key stands for;
                // without it the server would go by the key.
                if (FColor != FCalendars->GetCalendarColor(FColorKey)) r.Path += QStringLiteral("?colorRgbFormat=true");
            };
            FCalendars->Request(entry);
            // The access rule only when this object knows it: a rename must
            // not unpublish a calendar whose rule was never read.
            if (FPublicAccessKnown) {
                // A repeated rule (a rate limit, a renewed token) writes the
                // list entry again first.
                bool first = true;
                // Refers to entry and first on this stack, which is fine because the requests
                // below finish before they go out of scope.
                const auto entryAgain = [this, &entry, &first](TGCalendars::TGRequest&) {
                    if (!first) FCalendars->Request(entry);
                    first = false;
                };
                // Indexed by FPublicAccessType, so the order has to match that enumeration.
                static const char* const roles[] = {"none", "freeBusyReader", "reader"};
                const QByteArray body = QJsonDocument(QJsonObject{{"scope", QJsonObject{{"type", "default"}}},
                                                                  {"role", QLatin1String(roles[FPublicAccessType])}})
                                            .toJson(QJsonDocument::Compact);
                TGCalendars::TGRequest acl;
                acl.RateLimit = true;
                acl.Method = "PUT";
                acl.Path = QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(FID) + QStringLiteral("/acl/default");
                acl.Body = body;
                acl.Prepare = entryAgain;
                try {
                    FCalendars->Request(acl);
                } catch (const EHTTPStatusError& e) {
                    // A 404 means there is no default rule to replace, so one is created with POST
                    // in the collection. Other statuses go to the caller.
                    if (e.Status() != 404) throw;
                    // Reset so that the first POST does not count as a repeat and write the list
                    // entry once more.
                    first = true;
                    acl.Method = "POST";
                    acl.Path = QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(FID) + QStringLiteral("/acl");
                    FCalendars->Request(acl);
                }
            }
        }
    }
    // An exception above leaves the mark set, so the next Store tries again. If the calendar had
    // been created by then, its ID is known and that run uses PUT instead of creating a second
    // one.
    FChanged = false;
    DeleteMarkedEvents();
    // Sends marked events from the last to the first, at once and without notifications. If the
    // calendar still has no ID, each of them just stays marked.
    for (int i = int(FEvents.size()) - 1; i >= 0; --i)
        if (FEvents[size_t(i)]->FChanged) FEvents[size_t(i)]->Store(false, false);
}

// The calendar owns the event. The pointer stays valid while the list grows, because the list
// moves its owning pointers and not the events.
TGEvent* TGCalendar::NewEvent() {
    FEvents.push_back(std::make_unique<TGEvent>(this));
    return FEvents.back().get();
}

// Compares addresses, so it also finds events that have no ID yet; -1 means not in this calendar.
int TGCalendar::IndexOfEvent(const TGEvent* Event) const {
    for (size_t i = 0; i < FEvents.size(); ++i)
        if (FEvents[i].get() == Event) return int(i);
    return -1;
}

// Returns the first match. Events not yet sent have an empty ID, so an empty argument would find
// one of those.
int TGCalendar::IndexOfEventID(const QString& ID) const {
    for (size_t i = 0; i < FEvents.size(); ++i)
        if (FEvents[i]->FID == ID) return int(i);
    return -1;
}

TGEvent* TGCalendar::FindEventByID(const QString& ID) const {
    const int index = IndexOfEventID(ID);
    return index < 0 ? nullptr : FEvents[size_t(index)].get();
}

// Destroys the local events without any request to the server; pointers to them become invalid.
void TGCalendar::Clear() {
    FEvents.clear();
}

// Hands ownership to the caller, who must keep the result or the event is destroyed. The slot is
// erased after the move, so the list holds no empty entry; an event that is not here gives null.
std::unique_ptr<TGEvent> TGCalendar::TakeEvent(const TGEvent* Event) {
    const int index = IndexOfEvent(Event);
    if (index < 0) return nullptr;
    std::unique_ptr<TGEvent> taken = std::move(FEvents[size_t(index)]);
    FEvents.erase(FEvents.begin() + index);
    return taken;
}

// Its owner is the calendar, with no event, so later changes to the reminder mark the calendar.
TGReminder* TGCalendar::NewDefaultReminder() {
    FDefaultReminders.push_back(std::make_unique<TGReminder>(nullptr, this));
    FChanged = true;
    return FDefaultReminders.back().get();
}

// As with event reminders, Index must be valid; it is not checked.
void TGCalendar::DeleteDefaultReminder(int Index) {
    FDefaultReminders.erase(FDefaultReminders.begin() + Index);
    FChanged = true;
}

// The ID is encoded because calendar IDs usually contain an @ sign and zone names a slash. The ctz
// parameter sets the zone in which the page shows its times.
QString TGCalendar::LinkHTML() const {
    return WebAPIBaseURL(Settings::CloudApps::GoogleCalendarWebURL.Get()) + QStringLiteral("/calendar/embed?src=") +
           EncodeURLID(FID) + QStringLiteral("&ctz=") + EncodeURLID(FTimeZone);
}

// The public address, which Google serves just for calendars that are shared publicly.
QString TGCalendar::LinkiCal() const {
    return WebAPIBaseURL(Settings::CloudApps::GoogleCalendarWebURL.Get()) + QStringLiteral("/calendar/ical/") +
           EncodeURLID(FID) + QStringLiteral("/public/basic.ics");
}

QString TGCalendar::LinkXML() const {
    return WebAPIBaseURL(Settings::CloudApps::GoogleCalendarWebURL.Get()) + QStringLiteral("/calendar/feeds/") +
           EncodeURLID(FID) + QStringLiteral("/public/basic");
}

// The collection address: events are created here, and Store appends an encoded ID to reach a
// single one.
QString TGCalendar::EventsPath() const {
    return QStringLiteral("/calendar/v3/calendars/") + EncodeURLID(FID) + QStringLiteral("/events");
}

} // namespace GoogleCalendar
