#pragma once
// The layout of one day of events for output that cannot scroll (a printed
// day or week page, an exported calendar): all-day items for the strip
// above the hours, timed items inside the printed window of hours with
// their column and vertical extent in half-hour lines, and timed items of
// the day outside the window, listed apart.

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class TTask;
class TTaskList;

struct TTaskDrawInfo {
    TTask* Task = nullptr;   // not owned
    qint32 Level = 0;        // the column, from 1
    qint32 StartLine = 0;    // whole half-hour lines from the top of the window
    qint32 EndLine = 0;
    qint32 MaxLevel = 0;     // items sharing the busiest moment of this one's extent
    QString TimeStr;
    double StartOffset = 0;  // the fractions of a line completing StartLine / EndLine
    double EndOffset = 0;
};

class TVisualTaskList {
public:
    TVisualTaskList() = default;

    TTaskList* Tasks() const { return FTasks; }
    // A different list discards the layout.
    void SetTasks(TTaskList* List);

    quint8 FromHour() const { return FFromHour; }
    quint8 ToHourIncl() const { return FToHourIncl; }
    quint8 FirstHour() const { return FFirstHour; }
    quint8 HoursCount() const { return FHoursCount; }
    // Hours outside 0..23 are taken as the nearest of them.
    void SetFromHour(int H);
    void SetToHourIncl(int H);
    void SetFirstHour(int H);
    void SetHoursCount(int N);

    int GetAllDayCount(TDateTime Date) const;
    // All-day items first, then those shown as all-day, each in list order.
    TTask* GetAllDay(TDateTime Date, int AIndex) const;
    int GetNotTimeCount(TDateTime Date) const;
    TTask* GetNotTime(TDateTime Date, int AIndex) const;
    int GetTaskDrawInfoCount(TDateTime Date);
    const TTaskDrawInfo* GetTaskDrawInfo(TDateTime Date, int Index);

    TDateTime TaskDrawDate() const { return FTaskDrawDate; }
    int Lines() const { return FHoursCount * 2 < 1 ? 1 : FHoursCount * 2; }

private:
    void LayOutDay(TDateTime Date);
    void LimitHoursCount();
    bool InDay(const TTask& Task, TDateTime Date) const;
    bool InWindow(const TTask& Task, TDateTime Date) const;
    static bool ShownAllDay(const TTask& Task);
    QList<TTask*> AllDayItems(TDateTime Date) const;
    QList<TTask*> NotTimeItems(TDateTime Date) const;

    TTaskList* FTasks = nullptr;
    TDateTime FTaskDrawDate = 0;
    QList<TTaskDrawInfo> FTaskDrawInfo;
    quint8 FFromHour = 0;
    quint8 FToHourIncl = 23;
    quint8 FFirstHour = 7;
    quint8 FHoursCount = 12;
};
