#pragma once
// The PC's copy of one calendar event of the app's own calendar: times,
// texts, flags, reminders, its place in a repeating series and the series'
// pattern. Owned by the server's event list (akVexaEvent).

#include "sync/android/AndroidExtRecords.h"

// The record's place in a series.
enum TAnSVexaEventRepeatState : quint8 { erpSingleEvent = 0, erpRepeatingEvent = 1, erpRepeatExcepted = 2 };
// How a series ends.
enum TAnSVexaEventRecurrenceRange : quint8 { errOcurrences = 0, errByDate = 1, errNoEnd = 2 };

// The phone counts priorities 0 to 5, the record -2 to 3; one table both ways.
// Values outside it read as the record's normal priority 0 and are written
// as the phone's normal priority 1.
qint8 AnSEventPriorityFromPhone(qint32 PhoneValue);
qint32 AnSEventPriorityToPhone(qint8 RecordValue);

class TAnSVexaEvent : public TAnSVexaItem {
public:
    static TAnSVexaEvent* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSVexaEvent> NewDetached(TAndroidServerExt* Server);
    ~TAnSVexaEvent() override;
    QString ElementName() const override { return QStringLiteral("vexaEvent"); }

    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }
    TAnSVexaEventRepeatState RepeatState() const { return FRepeatState; }
    void SetRepeatState(TAnSVexaEventRepeatState Value) { FRepeatState = Value; }
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value) { FLocation = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    bool AllDay() const { return FAllDay; }
    void SetAllDay(bool Value) { FAllDay = Value; }
    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime Value) { FStartTime = Value; }
    TDateTime EndTime() const { return FEndTime; }
    void SetEndTime(TDateTime Value) { FEndTime = Value; }
    qint64 CategoryID() const { return FCategoryID; }
    void SetCategoryID(qint64 Value) { FCategoryID = Value; }
    qint8 Priority() const { return FPriority; }
    void SetPriority(qint8 Value) { FPriority = Value; }
    std::vector<std::unique_ptr<TAnSVexaReminder>>& Reminders() { return FReminders; }
    const std::vector<std::unique_ptr<TAnSVexaReminder>>& Reminders() const { return FReminders; }
    TDateTime RecurrenceEndDate() const { return FRecurrenceEndDate; }
    void SetRecurrenceEndDate(TDateTime Value) { FRecurrenceEndDate = Value; }
    TDateTime RecurrenceStartDate() const { return FRecurrenceStartDate; }
    void SetRecurrenceStartDate(TDateTime Value) { FRecurrenceStartDate = Value; }
    // 255 (-1): no rule.
    quint8 RecurrenceType() const { return FRecurrenceType; }
    void SetRecurrenceType(quint8 Value) { FRecurrenceType = Value; }
    qint32 RecurrenceOcurrences() const { return FRecurrenceOcurrences; }
    void SetRecurrenceOcurrences(qint32 Value) { FRecurrenceOcurrences = Value; }
    TAnSVexaEventRecurrenceRange RecurrenceRange() const { return FRecurrenceRange; }
    void SetRecurrenceRange(TAnSVexaEventRecurrenceRange Value) { FRecurrenceRange = Value; }
    quint8 RecurrenceNumber() const { return FRecurrenceNumber; }
    void SetRecurrenceNumber(quint8 Value) { FRecurrenceNumber = Value; }
    quint8 RecurrenceDay() const { return FRecurrenceDay; }
    void SetRecurrenceDay(quint8 Value) { FRecurrenceDay = Value; }
    quint8 RecurrenceWeekMask() const { return FRecurrenceWeekMask; }
    void SetRecurrenceWeekMask(quint8 Value) { FRecurrenceWeekMask = Value; }
    quint8 RecurrenceWeekNumber() const { return FRecurrenceWeekNumber; }
    void SetRecurrenceWeekNumber(quint8 Value) { FRecurrenceWeekNumber = Value; }
    quint8 RecurrenceWeekDay() const { return FRecurrenceWeekDay; }
    void SetRecurrenceWeekDay(quint8 Value) { FRecurrenceWeekDay = Value; }
    quint8 RecurrenceMonth() const { return FRecurrenceMonth; }
    void SetRecurrenceMonth(quint8 Value) { FRecurrenceMonth = Value; }
    quint8 Completion() const { return FCompletion; }
    void SetCompletion(quint8 Value) { FCompletion = Value; }
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value) { FExclusive = Value; }
    const QString& Subject() const { return FTitle; }
    void SetSubject(const QString& Value) { FTitle = Value; }
    TDateTime LastModifiedTime() const { return FUpdatedTime; }
    void SetLastModifiedTime(TDateTime Value) { FUpdatedTime = Value; }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // Outside a batch a record the phone never had is dropped at once.
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akVexaEvent; }
    void TakeContents(TAnSVexaBaseItem& Source) override;
    // Before a batch writes the record: a series, or an occurrence whose
    // master in the server's list repeats, is told to the phone as repeating
    // (a changed occurrence keeps its state).
    void PrepareForBatch() override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSVexaEvent(TAndroidServerExt* Server);

    qint64 FParentID = 0;
    TAnSVexaEventRepeatState FRepeatState = erpSingleEvent;
    QString FLocation;
    QString FNotes;
    bool FAllDay = false;
    TDateTime FStartTime;
    TDateTime FEndTime;
    qint64 FCategoryID = -1;
    qint8 FPriority = 0;
    std::vector<std::unique_ptr<TAnSVexaReminder>> FReminders;
    TDateTime FRecurrenceEndDate;
    TDateTime FRecurrenceStartDate;
    quint8 FRecurrenceType = 255;
    qint32 FRecurrenceOcurrences = 0;
    TAnSVexaEventRecurrenceRange FRecurrenceRange = errNoEnd;
    quint8 FRecurrenceNumber = 0;
    quint8 FRecurrenceDay = 0;
    quint8 FRecurrenceWeekMask = 0;
    quint8 FRecurrenceWeekNumber = 0;
    quint8 FRecurrenceWeekDay = 0;
    quint8 FRecurrenceMonth = 0;
    quint8 FCompletion = 0;
    bool FExclusive = false;
};

// Events of the server's list that name the category lose it; with
// Confirmed they are also marked changed.
void AnSEventsCategoryDropped(TAndroidServerExt& Server, qint64 CategoryID, bool Confirmed);
