#pragma once
// The calendar side of the Graph client: a calendar with its cached events
// (owned by the calendar, the calendar by the client's cache), an event with
// its recurrence, and the JSON forms both travel in. Event times are local;
// the Graph reads and writes them in GraphTimeZone, and answers in UTC.

#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OCMail.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QJsonObject;
class TOutlookCom;
class TOCEvent;

enum TOCSensitivity : quint8 { osNormal, osPersonal, osPrivate, osConfidential };
enum TOCShowAs : quint8 { osaUnknown, osaFree, osaTentative, osaBusy, osaOof, osaWorkingElsewhere };
enum TOCEventType : quint8 { oetSingleInstance, oetOccurrence, oetException, oetSeriesMaster, oetDeleted };
enum TOCRecPatternType : quint8 {
    orptNoRecurrence,
    orptDaily,
    orptWeekly,
    orptAbsoluteMonthly,
    orptRelativeMonthly,
    orptAbsoluteYearly,
    orptRelativeYearly
};
enum TOCDayOfWeek : quint8 { odwSunday, odwMonday, odwTuesday, odwWednesday, odwThursday, odwFriday, odwSaturday };
// Bit n stands for the day of ordinal n.
using TOCDaysOfWeek = quint8;
constexpr TOCDaysOfWeek OCDay(TOCDayOfWeek D) { return TOCDaysOfWeek(1u << D); }
enum TOCWeekIndex : quint8 { owiFirst, owiSecond, owiThird, owiFourth, owiLast };
enum TOCRecRangeType : quint8 { ortDate, ortNoEnd, ortNumbered };
// 9: no colour, which is never sent.
enum TOCCalendarColor : qint8 {
    occAuto = -1,
    occLightBlue,
    occLightGreen,
    occLightOrange,
    occLightGray,
    occLightYellow,
    occLightTeal,
    occLightPink,
    occLightBrown,
    occLightRed,
    occNoColor
};

// The JSON names of the shared enumerations. Lookups are exact; a name
// outside the table gives false (resp. -1) and leaves the value alone.
QString OCImportanceName(TOCImportance Value);
bool OCImportanceFromName(const QString& Name, TOCImportance& Value);
QString OCBodyContentTypeName(TOCBodyContentType Value);
QString OCSensitivityName(TOCSensitivity Value);
int OCSensitivityFromName(const QString& Name);
QString OCCalendarColorName(TOCCalendarColor Value);
// "yyyy-mm-ddThh:nn:ss", with ".zzz" when WithMilliseconds; T taken as it is.
QString OCFormatDateTime(TDateTime T, bool WithMilliseconds);
// A Graph date-time that stands for UTC, with or without a fraction or "Z":
// the wall time as written, unconverted.
TDateTime OCParseUTCDateTime(const QString& Text);
// The Windows name of the system zone, "UTC" when it has none.
QString OCSystemGraphTimeZone();
// Line breaks as carriage return plus line feed.
QString OCNormalizeLineBreaks(const QString& Text);

// How a recurring event or task repeats.
class TOCRecurrence {
public:
    // Every field zero: no recurrence, interval 0, range up to a date.
    TOCRecurrence() = default;
    // The reset of a read: interval 1, no end, no recurrence.
    void Clear();
    // The "recurrence" object (pattern and range).
    QJsonObject ToJSON() const;
    // Members outside the tables leave their field as Clear set it.
    void ReadJSON(const QJsonObject& Object);

    TDateTime FEndDate;
    qint32 FNumberOfOccurrences = 0;
    quint8 FDayOfMonth = 0;
    TOCDaysOfWeek FDaysOfWeek = 0;
    TOCWeekIndex FWeekIndex = owiFirst;
    TOCDayOfWeek FFirstDayOfWeek = odwSunday;
    quint8 FMonth = 0;
    quint16 FInterval = 0;
    TOCRecRangeType FRangeType = ortDate;
    TDateTime FStartDate;
    TOCRecPatternType FPatternType = orptNoRecurrence;
};

class TOCCalendar : public TOCItem {
public:
    explicit TOCCalendar(TOutlookCom& Owner);
    ~TOCCalendar() override;
    // The calendar reader: unparseable text leaves its defaults.
    void LoadFromJSON(const QJsonObject& Object) override;
    void FromJSONText(const QString& Text);

    // Every page of the events at Graph's "/v1.0/me" + Path into this
    // calendar (into Target when given); a reply without "value" is one
    // event, moved to NewIndex (-1: left last). Returns the new delta token.
    // A 404 with Graph's error raises EOCItemNotFound.
    QString LoadEventCollection(const QString& Path, bool ClearBefore, const QString& DeltaToken,
                                int NewIndex = -1, TOCEvent* Target = nullptr);
    qsizetype EventsCount() const { return qsizetype(FEvents.size()); }
    TOCEvent* GetEvent(qsizetype Index) const { return FEvents.at(size_t(Index)).get(); }
    // The first cached event with exactly this id.
    TOCEvent* GetEvent(const QString& ID) const;
    std::vector<std::unique_ptr<TOCEvent>>& EventList() { return FEvents; }
    // A new local event, appended; nothing is sent.
    TOCEvent* NewEvent();

    void LoadEvents();
    void LoadView(TDateTime StartDateTime, TDateTime EndDateTime);
    // A calendar-view delta query from DeltaToken (a new one when empty);
    // the events then hold the changes and removal records.
    QString LoadSync(TDateTime StartDateTime, TDateTime EndDateTime, const QString& DeltaToken);
    // The instances of a series, 60 months per request.
    void LoadSerie(const QString& MasterEventID, TDateTime StartDateTime, TDateTime EndDateTime,
                   bool ClearBefore);
    void LoadEvent(const QString& EventID, int Index = -1);
    // Event is freed, with its cached occurrences; an occurrence's master
    // is read again (or dropped when that fails).
    void DeleteEvent(TOCEvent* Event, bool LocalItemOnly = false);

    const QString& Name() const { return FName; }
    const QString& ChangeKey() const { return FChangeKey; }
    const QString& HexColor() const { return FHexColor; }
    bool CanEdit() const { return FCanEdit; }
    bool IsDefaultCalendar() const { return FIsDefaultCalendar; }

    QString FName;
    TOCCalendarColor FColor = occAuto;
    QString FChangeKey;
    bool FCanEdit = true;
    QString FHexColor;
    bool FIsDefaultCalendar = false;

private:
    std::vector<std::unique_ptr<TOCEvent>> FEvents;
};

class TOCEvent : public TOCItem {
public:
    // Starts now and lasts an hour; not yet in the calendar's list.
    explicit TOCEvent(TOCCalendar& Calendar);
    ~TOCEvent() override;
    TOCCalendar& Calendar() const { return *FCalendar; }

    void LoadFromJSON(const QJsonObject& Object) override { ReadJSONObject(Object); }
    // May move the end of an all-day event to a day after its start.
    QString ToJSONText();
    QJsonObject ToJSON();
    void FromJSONText(const QString& Text);
    // Resets and fills the event; a read that fails leaves it reset.
    void ReadJSONObject(const QJsonObject& Object);
    // PATCH or POST, then the reply read back; nothing for a removal record.
    void Store();

    TOCRecurrence& Recurrence() { return *FRecurrence; }
    QStringList& Categories() { return FCategories; }

    QString FChangeKey;
    QString FSubject;
    TDateTime FCreatedDateTime;
    TDateTime FLastModifiedDateTime;
    qint32 FReminderMinutesBeforeStart = 0;
    bool FIsReminderOn = false;
    QString FBodyContent;
    TOCBodyContentType FBodyContentType = obctText;
    TDateTime FStartDateTime;
    TDateTime FEndDateTime;
    QString FLocationDisplayName;
    TOCImportance FImportance = 0;
    TOCSensitivity FSensitivity = osNormal;
    bool FIsAllDay = false;
    bool FIsCancelled = false;
    bool FIsOrganizer = false;
    bool FResponseRequested = false;
    TOCShowAs FShowAs = osaUnknown;
    TOCEventType FEventType = oetSingleInstance;
    std::unique_ptr<TOCRecurrence> FRecurrence;
    QString FSeriesMasterID;
    QStringList FCategories;

private:
    void Reset();
    void ReadMembers(const QJsonObject& Object);

    TOCCalendar* FCalendar;
};
