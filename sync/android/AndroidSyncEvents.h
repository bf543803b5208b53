#pragma once
// The event kind of the Android run: the program's calendar events of the
// profile's calendar against the app's own calendar (pairing rows -12).

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TAndroidSync;
class TAnSVexaEvent;
class TTask;
struct TAndroidKindSteps;

// An event takes part when it ends after the range's start (or is a
// zero-length event exactly at it) and starts before the range's end; the
// same test on both sides.
bool AnSEventInRange(TDateTime Start, TDateTime End, TDateTime RangeFrom, TDateTime RangeTo);
// The phone record's priority to the database's and back; a database value
// outside the table leaves the record's value as it was (Current).
qint32 AnSEventPriorityToDatabase(qint8 Phone);
qint8 AnSEventPriorityToPhoneRecord(qint32 Database, qint8 Current);
// The pattern fields make a rule the program can expand.
bool AnSRuleAcceptable(const TAnSVexaEvent& Phone);
// Temporary: a copy for showing only (no rule row, no attachments).
void CopyEventFromPhone(TAndroidSync& Run, TAnSVexaEvent& Phone, TTask& Task, bool Temporary = false);
void CopyEventToPhone(TAndroidSync& Run, TTask& Task, TAnSVexaEvent& Phone);
// "DateRangeFrom"/"DateRangeTo": days, 9125 when not a number.
qint32 AnSRangeDays(const QString& Text);
void InstallAndroidEventSteps(TAndroidKindSteps& Steps);
