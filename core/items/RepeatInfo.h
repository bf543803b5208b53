#pragma once
// TRepeatInfo: the recurrence rule of a repeating event or to-do (a start
// day, a pattern, an interval and an end), one row of RepeatInfo keyed by
// the item's identifier. Every change of a field re-expands the rule into
// its ascending list of dates, bounded by 4000 dates and by a horizon of
// 130 years after the first date and 20 years after today. The rule is
// owned by its item (Parent), which it never owns back.
// TToDoRepeatInfo is the rule of a to-do, whose Regenerate (a due date
// counted from the completion day) stops the dates from being aligned.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class TBaseTask;
class TMemoryStream;
class TSQL;

// Stored as a small integer; a value from another program outside the
// list is kept as it is and repeats nothing.
enum TRepeatType : quint8 {
    rtDaily = 0,    // every Number days
    rtWeekly = 1,   // every Number weeks on the days of WeekMask
    rtMonthly1 = 2, // every Number months on day Day (clipped to the month)
    rtMonthly2 = 3, // every Number months on the WeekNumber-th WeekDay
    rtYearly1 = 4,  // every Number years on day Day of Month (clipped)
    rtYearly2 = 5,  // every Number years on the WeekNumber-th WeekDay of Month
    rtWorkDays = 6, // every work day of the [Tasks] WorkDays set
};

enum TRepeatEndType : quint8 {
    retOccurrence = 0, // after OccurCount dates
    retDate = 1,       // on EndDate
    retNoEnd = 2,
};

// Language texts of the rule's description.
constexpr int LangRepeatEvery = 910;      // "%s": the interval and its unit
constexpr int LangRepeatUnits = 911;      // unit per type, item 6 the work day
constexpr int LangRepeatWeekDays = 912;   // Monday … Sunday
constexpr int LangRepeatOn = 913;         // "%s": the days
constexpr int LangRepeatMonthDay = 914;   // "%d": a day of the month
constexpr int LangRepeatOfMonth = 915;    // "%s": a month name
constexpr int LangRepeatPeriod = 916;     // "%s", "%s": start and end
constexpr int LangRepeatNoEnd = 917;
constexpr int LangRepeatRegenerate = 918; // "%s": the count and its unit
constexpr int LangRepeatWeekNumbers = 1814; // first … fourth, last

class TRepeatInfo {
public:
    // At most this many dates, whatever the end.
    static constexpr int MaxDates = 4000;
    // Size of the stream record.
    static constexpr int RecordSize = 32;

    explicit TRepeatInfo(TBaseTask* Parent);
    virtual ~TRepeatInfo();
    TRepeatInfo(const TRepeatInfo&) = delete;
    TRepeatInfo& operator=(const TRepeatInfo&) = delete;

    TBaseTask* Parent() const { return FParent; }

    // The rule's fields and its expansion; the parent is not copied or stamped.
    void Assign(const TRepeatInfo& RepeatInfo);
    // The pattern fields again from StartDate (interval 1, the start's day,
    // weekday, week of the month and month), then the expansion.
    void Reset();

    // 0 means no rule (or one not loaded yet).
    TDateTime StartDate() const { return TDateTime(double(FStartDate)); }
    TRepeatType RepeatType() const { return FRepeatType; }
    TRepeatEndType RepeatEndType() const { return FRepeatEndType; }
    // For ends other than retOccurrence: the number of dates made.
    qint32 OccurCount() const { return FOccurCount; }
    // For ends other than retDate: the last date made (StartDate when none).
    TDateTime EndDate() const { return TDateTime(double(FEndDate)); }
    quint8 Number() const { return FNumber; }
    quint8 Day() const { return FDay; }
    // Bit d-1 for ISO weekday d.
    quint8 WeekMask() const { return FWeekMask; }
    // 1-4, 5 the last.
    quint8 WeekNumber() const { return FWeekNumber; }
    // ISO weekday 1-7.
    quint8 WeekDay() const { return FWeekDay; }
    quint8 Month() const { return FMonth; }
    // To-dos: the next instance this many units (of the type) after the
    // completion day. Written directly; the next expansion honours it.
    qint32 Regenerate = 0;

    // Setters re-expand the rule and stamp the parent when the value changes
    // (SetRepeatType starts the pattern again from StartDate and does not stamp).
    void SetStartDate(TDateTime Value);
    void SetRepeatType(TRepeatType Value);
    void SetRepeatEndType(TRepeatEndType Value);
    // Also switches the end to retOccurrence.
    void SetOccurCount(qint32 Value);
    // Also switches the end to retDate.
    void SetEndDate(TDateTime Value);
    void SetNumber(quint8 Value);
    void SetDay(quint8 Value);
    void SetWeekMask(quint8 Value);
    void SetWeekNumber(quint8 Value);
    void SetWeekDay(quint8 Value);
    void SetMonth(quint8 Value);

    // The expansion, ascending.
    const std::vector<TDateTime>& Dates() const { return FDates; }
    int DateCount() const { return int(FDates.size()); }
    // 0 outside the list.
    TDateTime GetDate(int Index) const;

    // The dates of Dates from FromDate to ToDate (both included), found
    // without expanding from the start: the first of them and its position
    // in the series come from the pattern's arithmetic, the others follow
    // one by one. The horizon and the work-day set are those of the last
    // expansion, so the result is always a slice of Dates. FirstIndex, when
    // given, receives the position in Dates of the first date returned (-1
    // when none is).
    std::vector<TDateTime> GetDatesInRange(TDateTime FromDate, TDateTime ToDate,
                                           int* FirstIndex = nullptr) const;

    // Builds Dates from the fields; every setter, Reset, Assign and read runs it.
    void CalcDates();
    // The first day on or after D that fits the pattern (with the work-day
    // set as it is now), for the monthly and yearly kinds in D's period or a
    // whole interval later; a time of day of D is kept.
    TDateTime AlignDate(TDateTime D) const;
    // The date after occurrence A, A's time of day kept.
    TDateTime NextDate(TDateTime A) const;
    // The WeekNumber-th WeekDay of the month (5: the last one).
    static TDateTime NthWeekDayOfMonth(int Year, int Month, int WeekNumber, int WeekDay);

    // The rule row of the parent's identifier.
    virtual void Delete(bool InTransaction);
    virtual void Load();
    // The current row of a query with the select statement's columns; no
    // row leaves StartDate 0 and everything else as it was.
    void LoadFromSQL(TSQL& Query);
    virtual void Store(bool InTransaction);
    // The row written without transaction handling; a rule without a start
    // takes it from the parent first.
    void StoreInfo();
    // Binds the fields and ID (P0 … P12) to an update or insert statement
    // and runs it.
    void StoreToSQL(TSQL& Statement, qint64 ID) const;
    const QString& StoreUpdSQL() const { return FStoreUpdSQL; }
    const QString& StoreNewSQL() const { return FStoreNewSQL; }

    // The 32-byte record; a short record raises the stream read error and
    // changes nothing.
    void LoadFromStream(TMemoryStream& Stream);
    void StoreToStream(TMemoryStream& Stream) const;

    // One line describing the rule, for tooltips and full texts.
    virtual QString ToString() const;

protected:
    // ToDoRule: the rule of a to-do, which honours Regenerate.
    TRepeatInfo(TBaseTask* Parent, bool ToDoRule);

    // What one expansion or range search reads once: the work-day set,
    // today, the first date, the horizon (no date after it, the first one
    // strictly before it), the normalised end and the cap on the count.
    struct TExpansion {
        quint8 WorkDays = 0;
        bool Regenerating = false; // a to-do's Regenerate > 0: no alignment
        qint32 Today = 0;
        qint32 First = 0;
        qint32 Horizon = 0;
        qint32 OccurCount = 0;
        qint32 EndDate = 0;
        qint32 Cap = 0;
    };
    TExpansion Prepare() const;
    int AlignDay(int D, const TExpansion& E) const;
    // The same with the periods (months or years) by which a day past its
    // period's date moves on.
    int AlignDay(int D, const TExpansion& E, int Periods) const;
    int NextDay(int A, const TExpansion& E) const;
    // The whole series into Out.
    void Expand(const TExpansion& E, std::vector<TDateTime>& Out) const;
    // True when the arithmetic of the pattern holds for every field.
    bool Regular(const TExpansion& E) const;
    // The first date on or after Day and its position, by arithmetic.
    bool FirstOnOrAfter(int Day, const TExpansion& E, int& Date, qint64& Ordinal) const;
    // SetLastChanged of the parent.
    void StampParent();

    TBaseTask* FParent;
    const bool FToDoRule;
    qint32 FStartDate = 0; // whole days
    TRepeatType FRepeatType = rtDaily;
    TRepeatEndType FRepeatEndType = retOccurrence;
    qint32 FOccurCount = 10;
    qint32 FEndDate = 0;
    quint8 FNumber = 1;
    quint8 FDay = 1;
    quint8 FWeekMask = 0;
    quint8 FWeekNumber = 1;
    quint8 FWeekDay = 1;
    quint8 FMonth = 1;
    std::vector<TDateTime> FDates;
    // What the last expansion read.
    TExpansion FExpansion;
    QString FStoreUpdSQL;
    QString FStoreNewSQL;
};

class TToDoRepeatInfo : public TRepeatInfo {
public:
    explicit TToDoRepeatInfo(TBaseTask* Parent) : TRepeatInfo(Parent, true) {}
};
