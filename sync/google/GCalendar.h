#pragma once
// The calendar resources of the Calendar API v3: a calendar (the calendar
// resource with the account's list entry for it) owning its events, an
// event, and a reminder of either. Each keeps the JSON text it last read
// or built and sends back every member it does not know, so attendees,
// organiser and other server data survive an update. They belong to one
// TGCalendars and send their requests through it.

#include "core/utils/DateTime.h"
#include "sync/google/GCalendars.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QJsonObject;

namespace GoogleCalendar {

class TGEvent;
class TGCalendar;

enum TReminderMethod { rmPopUp, rmEmail };
enum TEventPrivacy { epDefault, epPublic, epPrivate, epConfidential };
enum TEventStatus { esConfirmed, esCancelled, esTentative };
enum TGoogleMeetRequestStatus { gmrsNone, gmrsPending, gmrsSuccess, gmrsFailure };
enum TCalendarPublicAccessType { atNone, atFreeBusyReader, atReader };

// A reminder of an event, or a default reminder of a calendar; changing it
// marks its owner changed.
class TGReminder {
public:
    TGReminder(TGEvent* Event, TGCalendar* Calendar) : FEvent(Event), FCalendar(Calendar) {}
    TReminderMethod Method() const { return FMethod; }
    int Minutes() const { return FMinutes; }
    void SetMethod(TReminderMethod Value);
    void SetMinutes(int Value);

private:
    void Changed();
    TGEvent* FEvent;
    TGCalendar* FCalendar;
    TReminderMethod FMethod = rmPopUp;
    int FMinutes = 10;
};

// One event of a calendar, as the event resource.
class TGEvent {
public:
    explicit TGEvent(TGCalendar* Calendar);
    ~TGEvent();

    TGCalendar* Calendar() const { return FCalendar; }
    QString ID() const { return FID; }
    // Refused with "Event is stored. Can not change ID for this event." on a stored event.
    void SetID(const QString& Value);
    QString ETag() const { return FETag; }
    QString OriginalEventID() const { return FOriginalEventID; }
    TDateTime OriginalStartTime() const { return FOriginalStartTime; }
    QString EventType() const { return FEventType; }
    TGoogleMeetRequestStatus GoogleMeetRequestStatus() const { return FGoogleMeetRequestStatus; }
    QString GoogleMeetURI() const { return FGoogleMeetURI; }
    bool GoogleMeetAssigned() const { return FHasGoogleMeet; }
    // The link can be dropped (false), never attached.
    void SetGoogleMeetAssigned(bool Value);
    bool Deleted() const { return Status == esCancelled; }
    bool Changed() const { return FChanged; }
    bool MarkedForDeletion() const { return FDeleted; }
    bool RemindersUseDefault() const { return FRemindersUseDefault; }
    void SetRemindersUseDefault(bool Value);

    QString Title;
    QString Description;
    bool AllDay = false;
    TDateTime StartTime;
    TDateTime EndTime;
    TDateTime CreatedTime;
    TDateTime UpdatedTime;
    QString Location;
    TEventPrivacy Privacy = epDefault;
    // The RRULE line without "RRULE:"; empty for a single event.
    QString RepeatRule;
    TEventStatus Status = esConfirmed;
    bool Stored = false;
    QString ColorKey;
    bool GoogleMeetRequest = false;

    // The request body built from the fields over the held text.
    QString JSON();
    void SetJSON(const QString& Text);

    void Store(bool Batch, bool SendNotifications);
    void Delete(bool Batch);
    void MoveTo(TGCalendar* Target, bool SendNotifications);

    int ReminderCount() const { return int(FReminders.size()); }
    TGReminder* NewReminder();
    void DeleteReminder(int Index);
    TGReminder* GetReminder(int Index) const { return FReminders.at(size_t(Index)).get(); }

    TGEvent* NewRecurrenceException(TDateTime ExceptionStartTime);

private:
    friend class TGCalendar;
    friend class TGReminder;
    TGCalendar* FCalendar;
    QString FJSON;
    QString FID;
    QString FETag;
    std::vector<std::unique_ptr<TGReminder>> FReminders;
    bool FDeleted = false;
    bool FChanged = false;
    QString FOriginalEventID;
    TDateTime FOriginalStartTime;
    QString FEventType;
    // The rule as last read: whether an empty RepeatRule ended a series.
    QString FReadRepeatRule;
    bool FRemindersUseDefault = false;
    QString FGoogleMeetURI;
    TGoogleMeetRequestStatus FGoogleMeetRequestStatus = gmrsNone;
    bool FHasGoogleMeet = false;
};

// Twelve characters, each a random lower-case letter, upper-case letter or digit.
QString MakeRequestId();

// One calendar of the account with its loaded events.
class TGCalendar {
public:
    explicit TGCalendar(TGCalendars* Calendars);
    ~TGCalendar();

    TGCalendars* Calendars() const { return FCalendars; }
    QString ID() const { return FID; }
    QString ETag() const { return FETag; }
    TCalendarAccessRole AccessRole() const { return FAccessRole; }
    bool IsPrimary() const { return FPrimary; }
    bool IsGoogleMeetAllowed() const { return FIsGoogleMeetAllowed; }
    QString NextSyncToken() const { return FCalNextSyncToken; }
    int EventCount() const { return int(FEvents.size()); }
    bool Changed() const { return FChanged; }

    QString Name() const { return FName; }
    QString NameOverride() const { return FNameOverride; }
    QString Description() const { return FDescription; }
    QString Location() const { return FLocation; }
    QString TimeZone() const { return FTimeZone; }
    void SetName(const QString& Value);
    void SetNameOverride(const QString& Value);
    void SetDescription(const QString& Value);
    void SetLocation(const QString& Value);
    void SetTimeZone(const QString& Value);
    QString ColorKey() const { return FColorKey; }
    void SetColorKey(const QString& Value);
    TGColor Color() const { return FColor; }
    void SetColor(TGColor Value);
    // Asks the server for the default access rule (atNone on any failure).
    TCalendarPublicAccessType PublicAccessType();
    void SetPublicAccessType(TCalendarPublicAccessType Value);

    QString JSON();
    void SetJSON(const QString& Text);

    // The calendar, its list entry and (when known) its default access
    // rule, then the marked events deleted and the changed ones stored.
    void Store();

    TGEvent* NewEvent();
    TGEvent* GetEvent(int Index) const { return FEvents.at(size_t(Index)).get(); }
    int IndexOfEvent(const TGEvent* Event) const;
    int IndexOfEventID(const QString& ID) const;
    TGEvent* FindEventByID(const QString& ID) const;
    void Clear();

    int DefaultReminderCount() const { return int(FDefaultReminders.size()); }
    TGReminder* NewDefaultReminder();
    void DeleteDefaultReminder(int Index);
    TGReminder* GetDefaultReminder(int Index) const { return FDefaultReminders.at(size_t(Index)).get(); }

    QString LinkHTML() const;
    QString LinkiCal() const;
    QString LinkXML() const;

    // --- Queries and deletion ------------------------------------------------
    void LoadEvents();
    void LoadEvents(TDateTime StartMin, TDateTime StartMax);
    void LoadEvents(const QString& Text);
    void LoadEvents(TDateTime UpdatedMin, bool IncludeDeleted);
    void LoadChangedEvents(const QString& SyncToken);
    void LoadInstances(TGEvent* Event, TDateTime StartMin, TDateTime StartMax);
    TGEvent* GetEventByID(const QString& EventID);
    void DeleteEvent(int Index, bool Batch);
    void DeleteEventByID(const QString& EventID, bool Batch);
    void DeleteMarkedEvents();

private:
    friend class TGEvent;
    friend class TGReminder;
    friend class ::TGCalendars;
    void DoLoadEvents(const QString& Query, bool Append, const QString& PathSuffix);
    std::unique_ptr<TGEvent> TakeEvent(const TGEvent* Event);
    QString EventsPath() const;

    TGCalendars* FCalendars;
    QString FID;
    QString FName;
    QString FDescription;
    QString FLocation;
    QString FTimeZone;
    std::vector<std::unique_ptr<TGEvent>> FEvents;
    bool FChanged = true;
    QString FJSON;
    TCalendarPublicAccessType FPublicAccessType = atNone;
    bool FPublicAccessKnown = false;
    QString FColorKey;
    TGColor FColor = -1;
    QString FETag;
    TCalendarAccessRole FAccessRole = marOwner;
    bool FPrimary = false;
    QString FCalNextSyncToken;
    QString FNameOverride;
    std::vector<std::unique_ptr<TGReminder>> FDefaultReminders;
    bool FIsGoogleMeetAllowed = false;
};

} // namespace GoogleCalendar
