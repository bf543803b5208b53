#pragma once
// The PC's copies of the program's to-do lists and to-dos on the app: a
// list is only a name and a place; a to-do carries its times, completion,
// priority, repeat pattern, reminders, assignees and custom field values.
// Owned by the server's lists (akTaskList, akTask).

#include "sync/android/AndroidExtRecords.h"

// Ordinals as the program's recurrence model counts them; the XML carries
// the ordinal. Values read from the phone outside the members are kept as
// they came (the reconciliation gives them no pattern).
enum class TAnSRepeatType : quint8 {
    rtDaily = 0,
    rtWeekly = 1,
    rtMonthly1 = 2,
    rtMonthly2 = 3,
    rtYearly1 = 4,
    rtYearly2 = 5,
    rtWorkDays = 6
};
enum class TAnSRepeatEndType : quint8 { retOccurrence = 0, retDate = 1, retNoEnd = 2 };

// A to-do's repeat pattern: plain public fields, all 0 when made. EndTime
// travels as held, without a time-zone shift.
class TAnSRepeatInfo {
public:
    TDateTime EndTime;
    quint8 WeekMask = 0;
    quint8 WeekDay = 0;
    TAnSRepeatEndType RepeatEndType = TAnSRepeatEndType::retOccurrence;
    quint8 Day = 0;
    TAnSRepeatType RepeatType = TAnSRepeatType::rtDaily;
    quint8 Month = 0;
    quint8 WeekNumber = 0;
    quint8 Number = 0;
    qint32 OccurCount = 0;
    quint16 RegenerateCount = 0;
};

class TAnSTaskList : public TAnSContainer {
public:
    static TAnSTaskList* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSTaskList> NewDetached(TAndroidServerExt* Server);
    QString ElementName() const override { return QStringLiteral("taskList"); }
    TAnSKind Kind() const override { return akTaskList; }

protected:
    friend class TAndroidServerExt;
    explicit TAnSTaskList(TAndroidServerExt* Server) : TAnSContainer(Server) {}
    QStringView StampElement() const override { return u"lastChanged"; }
    TAnSFamily Family() const override;
    TAnSKind HeldKind() const override { return akTask; }
    bool Holds(TAnSVexaBaseItem& Record) const override;
    bool IndexFromPlace() const override { return true; }
};

class TAnSTask : public TAnSVexaItem {
public:
    static TAnSTask* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSTask> NewDetached(TAndroidServerExt* Server);
    ~TAnSTask() override;
    QString ElementName() const override { return QStringLiteral("task"); }

    // 0: at the top of its list.
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }
    qint64 ChainParentID() const override { return FParentID; }
    qint64 ListID() const { return FListID; }
    void SetListID(qint64 Value) { FListID = Value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value) { FExpanded = Value; }
    // Local time; a value without time of day is a start date alone.
    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime Value) { FStartTime = Value; }
    // Local time; a due date alone is held as the midnight ending that day.
    TDateTime DueTime() const { return FDueTime; }
    void SetDueTime(TDateTime Value) { FDueTime = Value; }
    quint8 Completion() const { return FCompletion; }
    void SetCompletion(quint8 Value) { FCompletion = Value; }
    // The phone's scale; the reconciliation maps it.
    qint8 Priority() const { return FPriority; }
    void SetPriority(qint8 Value) { FPriority = Value; }
    bool ShowInCalendar() const { return FShowInCalendar; }
    void SetShowInCalendar(bool Value) { FShowInCalendar = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value) { FLocation = Value; }
    // -1: none.
    qint64 CategoryID() const { return FCategoryID; }
    void SetCategoryID(qint64 Value) { FCategoryID = Value; }
    // Null: the to-do does not repeat. The record owns the pattern; setting
    // another one frees the one held.
    TAnSRepeatInfo* RepeatInfo() const { return FRepeatInfo.get(); }
    void SetRepeatInfo(TAnSRepeatInfo* Value);
    void SetRepeatInfo(std::unique_ptr<TAnSRepeatInfo> Value) { SetRepeatInfo(Value.release()); }
    // Decimal identifiers of the contacts the to-do is assigned to.
    QStringList& AssigneeIDs() { return FContactIDs; }
    const QStringList& AssigneeIDs() const { return FContactIDs; }
    // Local reminder times.
    std::vector<std::unique_ptr<TAnSVexaReminder>>& Reminders() { return FReminders; }
    const std::vector<std::unique_ptr<TAnSVexaReminder>>& Reminders() const { return FReminders; }
    TDateTime LastChanged() const { return FUpdatedTime; }
    void SetLastChanged(TDateTime Value) { FUpdatedTime = Value; }

    // Custom field values; FieldType is the ID of a to-do field type.
    qsizetype AdditionalFieldsCount() const { return FAdditionalFields.Count(); }
    TAnSVexaField* GetAdditionalField(qsizetype Index) const { return FAdditionalFields.Get(Index); }
    TAnSVexaField* NewAdditionalField() { return FAdditionalFields.New(); }
    void DeleteAdditionalField(TAnSVexaField* Field) { FAdditionalFields.Delete(Field); }
    void DeleteAdditionalField(qsizetype Index) { FAdditionalFields.Delete(Index); }
    void ClearAdditionalFields() { FAdditionalFields.Clear(); }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // Marks only.
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akTask; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSTask(TAndroidServerExt* Server);

    qint64 FParentID = 0;
    qint64 FListID = 0;
    bool FExpanded = true;
    TDateTime FStartTime;
    TDateTime FDueTime;
    quint8 FCompletion = 0;
    qint8 FPriority = 0;
    bool FShowInCalendar = false;
    QString FNotes;
    std::unique_ptr<TAnSRepeatInfo> FRepeatInfo;
    QString FLocation;
    qint64 FCategoryID = -1;
    QStringList FContactIDs;
    TAnSVexaFieldList FAdditionalFields;
    std::vector<std::unique_ptr<TAnSVexaReminder>> FReminders;
};
