#pragma once
// What the module views' sources share: sort keys, cell texts of dates,
// flags, reminders and participants, and the category filter of the event
// and to-do views.

#include "core/items/ModuleViews.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TBaseFieldList;
class TBaseTask;
class TVexaItemList;

TViewSortKey ModuleViewsNumberKey(double Value);
TViewSortKey ModuleViewsTextKey(const QString& Value);
// A date field's value as a date; one that does not read as a date sorts first.
TViewSortKey ModuleViewsDateKey(const QString& Value);

// Date and time in the short formats; empty for an empty date.
QString ModuleViewsStamp(TDateTime Value);
// Item 0 (set) or 1 of language text 27.
QString ModuleViewsYesNo(bool Value);
// Every reminder's moment joined by ", ", the day left out when it is the
// day of the one before; empty when the first has no time.
QString ModuleViewsReminders(TBaseTask& Task);
// The first reminder's moment (0 without one).
double ModuleViewsFirstReminder(TBaseTask& Task);
// The participants' names joined by ", ".
QString ModuleViewsParticipants(TBaseTask& Task);

// Held takes Value as a sorted list without duplicates; true when it changed.
bool ModuleViewsSetCategories(QStringList& Held, const QStringList& Value);
// Drops from List every event or to-do whose category (0 for none) is not
// in Shown; nothing when Shown is empty.
void ModuleViewsDeleteCategories(TVexaItemList& List, const QStringList& Shown);

// The cells the event and to-do views share, by column (the last two
// digits of the field id): 2 to 7, 9 to 16 and 99. None for another column.
std::optional<QString> ModuleViewsTaskCell(TBaseTask& Task, qint32 Column, bool ExportFormat);
// Their order keys: columns 0, 2 to 7, 9 to 11, 13 to 16 and 99.
std::optional<TViewSortKey> ModuleViewsTaskKey(TBaseTask& Task, qint32 Column);

// CompareTextNatural through the collation keys the views' sorts make: the
// same result (tests hold the two together).
int CompareViewTextKeys(const QString& A, const QString& B);
