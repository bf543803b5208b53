#pragma once
// The Chinese lunisolar date of a Gregorian day, for the day headers of the
// calendar views and the reports: a table lookup in the packed table the
// program ships as the resource ":/GregCLC" (one line "YYYY-MM-DD=MM-DD" per
// day from 1901 to 2100), never a computation. The table is read and
// indexed once, on the first lookup; after that a lookup is a search of the
// year, a search of the month and an index. One shared instance serves the
// whole program; it exists while [Tasks] AlternativeCalendar is 1.
// User-interface thread only (planner painting, report building).

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class QObject;

class TChineseLunarDates {
public:
    TChineseLunarDates() = default;
    TChineseLunarDates(const TChineseLunarDates&) = delete;
    TChineseLunarDates& operator=(const TChineseLunarDates&) = delete;

    // The planners' alternative-date event: the caption of the lunar date of
    // GregorianDate, empty for a date outside the table. Loads the table on
    // first use; a missing or unreadable resource raises EVexaError.
    void OnGetChineseLunarDate(QObject* Sender, TDateTime GregorianDate, QString& AlternativeDateText);
    QString Lookup(TDateTime GregorianDate);

    // Indexes the inflated table text; a line whose lunar month or day is not
    // a positive number ends the index there. Tests hand texts of their own.
    void LoadFromText(const QByteArray& Text);
    bool IsLoaded() const { return !FChineseLunarDates.empty(); }
    // Days indexed (for the tests).
    int DayCount() const;

    // The caption of lunar month Month (above 50: a leap month) and day Day.
    static QString Caption(int Month, int Day);
    // The inflated resource ":/GregCLC"; raises EVexaError when it is missing
    // or damaged.
    static QByteArray ReadTable();

    // The Gregorian date of a day serial (its whole days), as DecodeDate.
    static void DecodeDay(qint64 Serial, int& Year, int& Month, int& Day);

private:
    void Load();
    const QString& CaptionOfCode(quint16 Code) const;

    // Years in table order, each with its months, each with one caption per
    // Gregorian day of the month (entry 0 = day 1). The captions of a month
    // are a run of FCodes, each code naming one of the few distinct captions,
    // so the index holds no text of its own per day.
    struct TMonthCaptions {
        int Month = 0;
        int First = 0;
        int Count = 0;
    };
    struct TYearMonths {
        int Year = 0;
        std::vector<TMonthCaptions> Months;
    };
    std::vector<TYearMonths> FChineseLunarDates;
    std::vector<quint16> FCodes;
    // Captions of unusual lines (a lunar day above 30), by code - 1024.
    QStringList FExtraCaptions;
};

// The shared instance, made on first use.
TChineseLunarDates& ChineseLunarDates();
// Null while none exists.
TChineseLunarDates* SharedChineseLunarDates();
void FreeChineseLunarDates();

// The alternative date of the reports ("Alternative" of their days): empty
// when [Tasks] AlternativeCalendar is not 1, which also frees the shared
// instance; else the lunar date from the shared instance.
QString GetAlternativeDateText(TDateTime GregorianDate);
