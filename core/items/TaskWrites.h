#pragma once
// Changes of one column over a selection of events and to-dos, as the
// calendar's commands make them. Each operation holds write transaction 1
// (joining it when the caller holds it already), sets the change stamp of
// every row it changes and leaves rows that already hold the value alone.
// The lists holding these items and the undo stack are the caller's: the
// caller records the old state before and updates its objects after.

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class TDB;

// Moves the events to the calendar.
void SetEventsCalendar(TDB& DB, const QList<qint64>& IDs, qint32 idCalendar);
// Events no longer exclusive (or exclusive again).
void SetEventsExclusive(TDB& DB, const QList<qint64>& IDs, bool Exclusive);
// Percent 0..100 (100 also stamps the completed time) or -1 for none;
// rows without a completion take the new one too.
void SetEventsCompletion(TDB& DB, const QList<qint64>& IDs, int Percent);

enum class TTaskColumn { Priority, Category };
// Events and ToDos are comma lists of ids of each kind.
void SetTasksColumn(TDB& DB, const QString& Events, const QString& ToDos, TTaskColumn Column, int Value);

// New start and end times of events (the occurrences of a series moved
// together); the rule and the reminders are the caller's.
struct TEventTimes {
    qint64 ID = 0;
    TDateTime Start, End;
};
void SetEventsTimes(TDB& DB, const QList<TEventTimes>& Events);
