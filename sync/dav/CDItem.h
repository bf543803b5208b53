#pragma once
// One calendar resource of a CalDAV collection: its iCalendar text held as
// unfolded content lines and edited in place, so lines the model does not
// know (the server's own properties) survive a round trip. TCDEvent and
// TCDTask add their properties; reminders are one TCDReminder per VALARM
// of the item's component. Items are owned by their calendar's lists.

#include "core/utils/DateTime.h"
#include "core/web/HTTPClient.h"
#include "sync/dav/CalDAVUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCDCalendar;
class TCDItem;

// Date texts of the CalDAV items; their lines are read and written by the
// iCalendar model every other reader and writer uses (iCal::GetICalText,
// iCal::GetICalParams, iCal::AppendICalLine, iCal::EscapeICalText).
namespace CalDAV {
// "yyyymmddThhnnss", no zone suffix; "yyyymmdd".
QString FormatCalDAVDateTime(TDateTime T);
QString FormatICalDate(TDateTime T);
} // namespace CalDAV

enum TEventPrivacy { epDefault, epPrivate, epPublic };
enum TReminderMethod { rmPopUp, rmEmail };
enum TReminderPeriod { rpMinutes, rpHours, rpDays, rpWeeks, rpDateTime };

// One VALARM: relative to the item's start (a count of periods), or an
// absolute UTC time.
class TCDReminder {
public:
    explicit TCDReminder(TCDCalendar* Calendar) : FCalendar(Calendar) {}
    TReminderMethod Method = rmPopUp;
    TReminderPeriod Period = rpMinutes;
    int PeriodsCount = 0;
    TDateTime DateTime; // UTC wall clock
    TCDCalendar* Calendar() const { return FCalendar; }
    TDateTime DateTimeInLocalTZ() const;
    void SetDateTimeInLocalTZ(TDateTime Value);
    TDateTime DateTimeInDefaultTZ() const;
    void SetDateTimeInDefaultTZ(TDateTime Value);

private:
    TCDCalendar* FCalendar;
};

QString FormatTriggerDuration(TReminderPeriod Period, int Count);
void ReadTrigger(const QString& Line, TCDReminder& Reminder);

class TCDItem {
public:
    explicit TCDItem(TCDCalendar* Calendar);
    virtual ~TCDItem();
    TCDItem(const TCDItem&) = delete;
    TCDItem& operator=(const TCDItem&) = delete;

    TCDCalendar* Calendar() const { return FCalendar; }
    virtual void SetiCal(const QString& Value);
    QString GetiCal() { return BuildiCal(false); }
    QString BuildiCal(bool ComponentOnly);
    const QStringList& Lines() const { return FLines; }

    const QString& HRef() const { return FHRef; }
    void SetHRef(const QString& Value);
    QString ID() const;
    const QString& UID() const { return FUID; }
    void SetUID(const QString& Value) { FUID = Value; }

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value);
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value);
    const QString& Categories() const { return FCategories; }
    void SetCategories(const QString& Value);
    TEventPrivacy Privacy() const { return FPrivacy; }
    void SetPrivacy(TEventPrivacy Value);
    const QString& RepeatRule() const { return FRepeatRule; }
    void SetRepeatRule(const QString& Value);
    int Sequence() const { return FSequence; }
    // The number and its SEQUENCE line.
    void SetSequence(int Value) {
        FSequence = Value;
        SetProperty(QStringLiteral("SEQUENCE"), QString::number(Value));
    }
    TDateTime DTStamp() const { return FDTStamp; }

    TDateTime StartTime() const { return FStartTime; }
    // A plain item (kind not known yet) only keeps the values.
    virtual void SetStartTime(TDateTime Value) { FStartTime = Value; }
    const TBundledTimeZone& StartTimeTZ() const { return FStartTimeTZ; }
    virtual void SetStartTimeTZ(const TBundledTimeZone& Zone) { FStartTimeTZ = Zone; }
    TDateTime StartTimeInLocalTZ() const;
    void SetStartTimeInLocalTZ(TDateTime Value);
    TDateTime StartTimeInDefaultTZ() const;
    void SetStartTimeInDefaultTZ(TDateTime Value);
    TDateTime LastModified() const { return FLastModified != 0 ? FLastModified : FDTStamp; }
    TDateTime LastModifiedInLocalTZ() const;
    // The server's getlastmodified time of the resource.
    void SetServerLastModified(TDateTime Value) { FLastModified = Value; }

    int ReminderCount() const { return int(FReminders.size()); }
    TCDReminder* GetReminder(int Index) const;
    // The item owns the reminder from then on.
    void AddReminder(std::unique_ptr<TCDReminder> Value);
    void SetReminder(int Index, std::unique_ptr<TCDReminder> Value);
    // Rewrites the block of reminder Index from the reminder as it is now.
    void SetReminder(int Index) { WriteReminder(Index); }
    void DeleteReminder(int Index);

    const QStringList& CustomFields() const { return FCustomFields; }
    // The value of the private property Name (compared ignoring case), and
    // its writing: an empty value removes the line.
    QString CustomField(const QString& Name) const;
    void SetCustomField(const QString& Name, const QString& Value);
    int ItemBegin() const { return FItemBegin; }

    // Batch marks, or one request at once.
    void Store(bool Batch);
    void Delete(bool Batch);
    void ResetStoring() { ToDelete = ToStore = false; }
    void Assign(const TCDItem& Item);

    // Line primitives on the item's own component.
    int ItemEnd() const;
    int FindProperty(const QString& Name) const;
    void SetProperty(const QString& Name, const QString& Value, const QString& Prefix = QString());
    void RemoveProperty(const QString& Name);
    // Every line of the component's own property Name (ATTENDEE), and
    // their replacement by Lines (put right after BEGIN; none removes them).
    QStringList PropertyLines(const QString& Name) const;
    void SetPropertyLines(const QString& Name, const QStringList& Lines);
    void SetDateTimeProperty(const QString& Name, const TBundledTimeZone& Zone, TDateTime T);
    // The zone of a date-time line: UTC for "Z", the zone data's zone of
    // its TZID, else the zone of a Windows name or of the item's own
    // VTIMEZONE of that TZID; none (floating) when nothing matches.
    TBundledTimeZone LineZone(const QString& Line) const;
    // The whole line of a date-time property: with TZID in a zone, "Z" for a
    // UTC time of day, else floating.
    static QString DateTimeLine(const QString& Name, const TBundledTimeZone& Zone, TDateTime T);

    // The conditions of a write of this object: If-None-Match for a new
    // one, If-Match with the ETag read for an update or deletion.
    THTTPHeaders WriteConditions() const;
    // The ETag of the server's answer to a write (empty: none given).
    void TakeETag(const QByteArray& Value);

    QString ETag;
    bool ETagOnly = false;
    bool GetOnNextMultiget = false;
    bool Loaded = false;
    bool ToDelete = false;
    bool ToStore = false;
    QString StoreError;
    bool Stored = false;
    // The batch worker at work on this item; under the calendar's lock.
    void* StoreThread = nullptr;

protected:
    // The writing's recurrence step and changed occurrences (events).
    virtual void RewriteRecurrenceLines(bool /*ComponentOnly*/) {}
    virtual void AppendOccurrences(QString& /*Out*/) {}
    virtual bool IsOccurrence() const { return false; }
    virtual bool IsTask() const { return false; }
    // Sets the text of a new item from the template lines.
    void SetTemplate(const QString& Component);
    // The template's product and UID alone, for an item whose text comes next.
    void SetTemplateFields();
    void CheckIndex(int Index) const;
    // The component's own property Name replaced by Line, else Line put
    // right after BEGIN.
    void SetLine(const QString& Name, const QString& Line);
    void WriteReminder(int Index);
    // Every change of FHRef goes through here: the calendar's lists look
    // items up by it.
    void ChangeHRef(const QString& Value);

    TCDCalendar* FCalendar;
    QStringList FLines;
    QString FHRef;
    QString FTitle;
    QString FDescription;
    TDateTime FStartTime;
    TDateTime FEndTime;
    QString FLocation;
    TEventPrivacy FPrivacy = epDefault;
    QString FRepeatRule;
    int FItemBegin = 4;
    int FSequence = 0;
    TDateTime FLastModified;
    TDateTime FDTStamp;
    std::vector<std::unique_ptr<TCDReminder>> FReminders;
    TBundledTimeZone FStartTimeTZ;
    TBundledTimeZone FEndTimeTZ;
    QStringList FCustomFields;
    QString FCategories;
    QString FUID;
    QString FProdId;
    // The VTIMEZONE blocks the server's text brought (TZID -> its lines):
    // written again for zones the zone data do not know.
    QHash<QString, QStringList> FZoneBlocks;
};

// The property name of a content line as written (group prefix dropped,
// case kept; empty without ":"), without copying: compare it ignoring case.
QStringView CalDAVPropName(const QString& Line);
// Names of another length never match (the comparison folds case one code
// unit at a time), so the length is looked at first: a reader tries a line
// against a dozen names before it finds the one it is.
inline bool CalDAVPropIs(QStringView Name, QStringView Wanted) {
    return Name.size() == Wanted.size() && Name.compare(Wanted, Qt::CaseInsensitive) == 0;
}

// The zone named by a DTSTART-like line: UTC for a "Z" value, the TZID's
// zone, none when floating or unknown.
TBundledTimeZone CalDAVLineZone(const QString& Line);
