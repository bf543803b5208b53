#pragma once
// The value rules between the Graph objects and the program's items that
// the Microsoft 365 sync steps apply: colours, names, recurrence rules,
// importance and sensitivity, and the sameness tests that pair items found
// on both sides without a pair row.

#include "core/utils/Colors.h"
#include "core/utils/ItemID.h"
#include "mail/transfer/graph/OCCalendar.h"
#include "mail/transfer/graph/OCCategories.h"

#include <QStringList>

class TCategory;
class TCalendar;
class TRepeatInfo;
class TTask;

namespace MS365Sync {

// The colour of each TOCColorPreset ordinal (0, occpNone, holds the
// program's value for no colour).
TColor CategoryPresetColor(TOCColorPreset Preset);
// The colour of each Graph calendar colour 0 to 8; CategoryNoColor outside.
TColor CalendarPresetColor(TOCCalendarColor Color);

// Plain distance of the red, green and blue bytes.
double ColorDistance(TColor Color1, TColor Color2);
// The first preset strictly nearest below distance 256; occpNone for no colour.
TOCColorPreset NearestColorPreset(TColor Color);

void RemoteCategoryToLocal(const TOCCategory& Category, TCategory& LocalCategory);
// Sends the local name and colour: a new name replaces the remote category
// (Category then names the new one).
void LocalCategoryToRemote(const TCategory& LocalCategory, TOCCategory*& Category);

void RemoteCalendarToLocal(const TOCCalendar& Calendar, TCalendar& LocalCalendar);
void LocalCalendarToRemote(const TCalendar& LocalCalendar, TOCCalendar& Calendar);

// The series rule of a remote master into Info; false (Info untouched) when
// the local rule cannot hold it.
bool RemoteRecurrenceToLocal(const TOCRecurrence& Recurrence, TRepeatInfo& Info);
// The local rule into Recurrence, cleared when the rule is unusable. A
// to-do's rule is cleared only without a start date, and sends days of the
// week only for weekly and work-day rules.
void LocalRecurrenceToRemote(const TRepeatInfo& Info, TOCRecurrence& Recurrence, bool ToDo = false);

// Importance -1/0/1 against the program's priority -3..3.
int RemoteImportanceToPriority(TOCImportance Importance, int Priority);
TOCImportance PriorityToImportance(int Priority);
// Private maps to private; other sensitivities make a private item public.
TItemStatus RemoteSensitivityToStatus(TOCSensitivity Sensitivity, TItemStatus Status);
TOCSensitivity StatusToSensitivity(TItemStatus Status, TOCSensitivity Sensitivity);

// The trimmed entries that are not empty, joined with ",".
QString JoinTrimmed(const QStringList& Strings);

// Same start, end and subject.
bool SameEvent(const TOCEvent& Event, TTask& LocalEvent);

} // namespace MS365Sync
