#pragma once
// The two kinds of CalDAV item: TCDEvent holds one VEVENT series with its
// recurrence exceptions (changed occurrences as further VEVENTs with
// RECURRENCE-ID in the same resource, which the series owns; removed ones
// as EXDATE), TCDTask one VTODO.

#include "sync/dav/CDItem.h"

#include <utility>

class TCDEvent : public TCDItem {
public:
    explicit TCDEvent(TCDCalendar* Calendar, bool Template = true);
    // An event whose text SetiCal gives next: it takes what the template
    // leaves behind once its lines are replaced (the product, the UID and
    // the hour from now on as start and end), without building the lines.
    struct TReadsText {};
    TCDEvent(TCDCalendar* Calendar, TReadsText);
    ~TCDEvent() override;

    void SetiCal(const QString& Value) override;
    void SetStartTime(TDateTime Value) override;
    void SetStartTimeTZ(const TBundledTimeZone& Zone) override;
    bool AllDay() const { return FAllDay; }
    void SetAllDay(bool Value);
    TDateTime EndTime() const { return FEndTime; }
    void SetEndTime(TDateTime Value);
    const TBundledTimeZone& EndTimeTZ() const { return FEndTimeTZ; }
    void SetEndTimeTZ(const TBundledTimeZone& Zone);
    TDateTime EndTimeInLocalTZ() const;
    void SetEndTimeInLocalTZ(TDateTime Value);
    TDateTime EndTimeInDefaultTZ() const;
    void SetEndTimeInDefaultTZ(TDateTime Value);
    TDateTime RecurrenceID() const { return FRecurrenceID; }

    int ExceptionsCount() const { return int(FExceptions.size()); }
    const QString& ExceptionKey(int Index) const;
    // The exception's occurrence in this machine's time, as the program
    // keeps occurrences (an all-day series' exception: its day).
    TDateTime GetExceptionOrigDateTime(int Index) const;
    TCDEvent* GetExceptionInstance(int Index) const;
    // OccurrenceDate: the day of this machine's calendar the occurrence
    // falls on, as GetExceptionOrigDateTime gives it.
    int AddRemovalException(TDateTime OccurrenceDate);
    int AddChangingException(TDateTime OccurrenceDate);
    void DeleteException(int Index);

protected:
    void RewriteRecurrenceLines(bool ComponentOnly) override;
    void AppendOccurrences(QString& Out) override;
    bool IsOccurrence() const override { return FRecurrenceID != 0; }

private:
    QString NewExceptionKey(TDateTime OccurrenceDate) const;
    // The exception's original start as a wall time of the series' zone.
    TDateTime ExceptionWallTime(int Index) const;
    // A wall time of the series' zone in this machine's time.
    TDateTime WallToLocal(TDateTime Wall) const;
    // The series' occurrence on a day of this machine's calendar, as a wall
    // time of its zone.
    TDateTime OccurrenceWallTime(TDateTime LocalDate) const;
    QString OccurrenceLine(const QString& Name, TDateTime T) const;
    // An exception's key read from a line of another zone than the
    // series' start, as a key of the series' own naming.
    QString KeyOfSeries(const QString& Key, const TBundledTimeZone& KeyZone) const;

    bool FAllDay = false;
    // An occurrence's: its RECURRENCE-ID was read in UTC; its series is all-day.
    bool FRecurrenceIDUTC = false;
    bool FSeriesAllDay = false;
    // An occurrence's: the zone its RECURRENCE-ID was read in, and the zone
    // of its series' start, which its RECURRENCE-ID is written in.
    TBundledTimeZone FRecurrenceIDZone;
    TBundledTimeZone FSeriesZone;
    bool FSeriesZoneKnown = false;
    std::vector<std::pair<QString, std::unique_ptr<TCDEvent>>> FExceptions;
    TDateTime FRecurrenceID;
};

class TCDTask : public TCDItem {
public:
    explicit TCDTask(TCDCalendar* Calendar);

    void SetiCal(const QString& Value) override;
    void SetStartTime(TDateTime Value) override;
    void SetStartTimeTZ(const TBundledTimeZone& Zone) override;
    TDateTime DueTime() const { return FEndTime; }
    void SetDueTime(TDateTime Value);
    const TBundledTimeZone& DueTimeTZ() const { return FEndTimeTZ; }
    void SetDueTimeTZ(const TBundledTimeZone& Zone);
    TDateTime DueTimeInLocalTZ() const;
    void SetDueTimeInLocalTZ(TDateTime Value);
    TDateTime DueTimeInDefaultTZ() const;
    void SetDueTimeInDefaultTZ(TDateTime Value);
    const QString& ParentID() const { return FParentID; }
    void SetParentID(const QString& Value);
    // PRIORITY as the server sent it (a full integer, 0 when no number).
    int Priority() const { return FPriority; }
    // Values above 8 are written as 9.
    void SetPriority(int Value);
    bool Completed() const { return FCompleted; }
    // Done: STATUS, PERCENT-COMPLETE 100 and COMPLETED, whose time (UTC) is
    // kept when the to-do was done already, else Stamp (0: now). Not done:
    // the three go (an open STATUS of the server's stays).
    void SetCompleted(bool Value, TDateTime Stamp = TDateTime());
    // COMPLETED in UTC; 0 when there is none.
    TDateTime CompletedTime() const { return FCompletedTime; }
    // PERCENT-COMPLETE; -1 when there is none (writing -1 removes it).
    int Percent() const { return FPercent; }
    void SetPercent(int Value);

protected:
    bool IsTask() const override { return true; }

private:
    bool FCompleted = false;
    TDateTime FCompletedTime;
    int FPercent = -1;
    int FPriority = 0;
    QString FParentID;
};
