#pragma once
// The phone's calendars and events as the iPhone server keeps them, with an
// event's recurrence rules, alarms and participants. The server's lists own
// calendars and events; an event owns its rules, alarms and participants but
// never its calendar.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TiPhoneServer;
class TXMLNode;

// The phone sends these as numbers; a number outside the members is kept as
// sent (8 bits).
enum TiPSCalendarType : quint8 { scltLocal, scltCalDAV, scltExchange, scltSubscription, scltBirthday };
enum TiPSEventStatus : quint8 { sesNone, sesConfirmed, sesTentative, sesCanceled };
enum TiPSRecurrenceFrequency : quint8 { srfDaily, srfWeekly, srfMonthly, srfYearly };
enum TiPSParticipantRole : quint8 { sprUnknown, sprRequired, sprOptional, sprChair, sprNonParticipant };
enum TiPSParticipantStatus : quint8 {
    spsUnknown, spsPending, spsAccepted, spsDeclined, spsTentative, spsDelegated, spsCompleted, spsInProcess
};
enum TiPSParticipantType : quint8 { sptUnknown, sptPerson, sptRoom, sptResource, sptGroup };

class TiPSCalendar {
public:
    explicit TiPSCalendar(TiPhoneServer* Server) : FiPServer(Server) {}

    // An element "default" makes this the server's default calendar.
    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a calendar the phone has never seen takes its events
    // with it and is freed at once.
    void Delete(bool Batch);

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    TiPSCalendarType CalendarType() const { return FType; }
    bool ReadOnlyCalendar() const { return FReadOnlyCalendar; }
    bool ReadOnlyContent() const { return FReadOnlyContent; }
    const QString& ID() const { return FID; }
    // 0x00BBGGRR.
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value) { FColor = Value; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServer;

    TiPhoneServer* FiPServer;
    QString FID;
    QString FTitle;
    TiPSCalendarType FType = scltLocal;
    bool FReadOnlyCalendar = false;
    bool FReadOnlyContent = false;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FColor = 0;
    qint32 FError = 0;
};

class TiPSRecurrenceRule {
public:
    TiPSRecurrenceFrequency Frequency() const { return FFrequency; }
    void SetFrequency(TiPSRecurrenceFrequency Value) { FFrequency = Value; }
    qint32 Interval() const { return FInterval; }
    void SetInterval(qint32 Value) { FInterval = Value; }
    // Day numbers 1 (Sunday) to 7, each optionally "=" and a week number.
    QStringList& WeekDays() { return FWeekDays; }
    QStringList& MonthDays() { return FMonthDays; }
    QStringList& YearMonths() { return FYearMonths; }
    QStringList& YearWeeks() { return FYearWeeks; }
    QStringList& YearDays() { return FYearDays; }
    QStringList& Positions() { return FPositions; }
    TDateTime EndDate() const { return FEndDate; }
    void SetEndDate(TDateTime Value) { FEndDate = Value; }
    qint32 EndCount() const { return FEndCount; }
    void SetEndCount(qint32 Value) { FEndCount = Value; }

private:
    friend class TiPSEvent;

    TiPSRecurrenceFrequency FFrequency = srfDaily;
    qint32 FInterval = 0;
    QStringList FWeekDays, FMonthDays, FYearMonths, FYearWeeks, FYearDays, FPositions;
    TDateTime FEndDate;
    qint32 FEndCount = 0;
};

struct TiPSAlarm {
    TDateTime AbsoluteDate;    // local; 0 = relative
    qint32 RelativeOffset = 0; // seconds from the start, negative before it
};

struct TiPSEParticipant {
    QString Name;
    TiPSParticipantRole Role = sprUnknown;
    TiPSParticipantStatus Status = spsUnknown;
    TiPSParticipantType PartType = sptUnknown;
    QString URL;
    qint32 ID = 0;
};

class TiPSEvent {
public:
    explicit TiPSEvent(TiPhoneServer* Server);
    ~TiPSEvent();
    TiPSEvent(const TiPSEvent&) = delete;
    TiPSEvent& operator=(const TiPSEvent&) = delete;

    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false an event the phone has never seen is freed at once.
    void Delete(bool Batch);

    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value) { FLocation = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    bool AllDay() const { return FAllDay; }
    void SetAllDay(bool Value) { FAllDay = Value; }
    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime Value) { FStartTime = Value; }
    TDateTime OrigStartTime() const { return FOrigStartTime; }
    TDateTime EndTime() const { return FEndTime; }
    void SetEndTime(TDateTime Value) { FEndTime = Value; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    TDateTime CreatedTime() const { return FCreated; }
    TiPSCalendar* Calendar() const { return FCalendar; }
    void SetCalendar(TiPSCalendar* Value) { FCalendar = Value; }
    bool Detached() const { return FDetached; }
    const TiPSEParticipant* Organizer() const { return FOrganizer.get(); }
    TiPSEventStatus Status() const { return FStatus; }
    qint32 BirthdayPersonID() const { return FBirthdayPersonID; }
    const QString& TimeZone() const { return FTimeZone; }
    void SetTimeZone(const QString& Value) { FTimeZone = Value; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& Value) { FURL = Value; }
    const QString& UUID() const { return FUUID; }
    qint8 Availability() const { return FAvailability; }
    void SetAvailability(qint8 Value) { FAvailability = Value; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

    qsizetype RecurrenceRulesCount() const { return qsizetype(FRecRules.size()); }
    TiPSRecurrenceRule* NewRecurrenceRule();
    TiPSRecurrenceRule* GetRecRule(qsizetype Index) const { return FRecRules.at(size_t(Index)).get(); }
    void DeleteRecurrenceRule(TiPSRecurrenceRule* Rule);
    void ClearRecurrenceRules() { FRecRules.clear(); }
    qsizetype AlarmsCount() const { return qsizetype(FAlarms.size()); }
    TiPSAlarm* NewAlarm();
    TiPSAlarm* GetAlarm(qsizetype Index) const { return FAlarms.at(size_t(Index)).get(); }
    void DeleteAlarm(TiPSAlarm* Alarm);
    void ClearAlarms() { FAlarms.clear(); }
    qsizetype AttendeesCount() const { return qsizetype(FAttendees.size()); }
    TiPSEParticipant* NewAttendee();
    TiPSEParticipant* GetAttendee(qsizetype Index) const { return FAttendees.at(size_t(Index)).get(); }

private:
    friend class TiPhoneServer;

    TiPhoneServer* FiPServer;
    QString FID;
    QString FTitle, FLocation, FNotes;
    bool FAllDay = false;
    TDateTime FStartTime, FEndTime, FOrigStartTime;
    bool FDetached = false;
    std::vector<std::unique_ptr<TiPSRecurrenceRule>> FRecRules;
    qint8 FAvailability = -1;
    std::unique_ptr<TiPSEParticipant> FOrganizer;
    TiPSEventStatus FStatus = sesNone;
    qint32 FBirthdayPersonID = 0;
    QString FTimeZone;
    std::vector<std::unique_ptr<TiPSEParticipant>> FAttendees;
    QString FURL;
    QString FUUID;
    std::vector<std::unique_ptr<TiPSAlarm>> FAlarms;
    TDateTime FCreated, FUpdatedTime;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    TiPSCalendar* FCalendar = nullptr;
};
