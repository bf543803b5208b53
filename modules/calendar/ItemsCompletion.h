#pragma once
// Completion of a mixed list of events and to-dos, as the calendar's
// commands, the reminder window and the Today view change it.

#include <QString>

class TDB;

// Sets the completion of the events and to-dos of a comma id list: events
// directly (100 also stamps the completed time), to-dos through the to-do
// module's hook. Percent is held to -1..100; an empty list does nothing.
void SetItemsCompletion(TDB& DB, const QString& IDs, int Percent);
// The same on the main connection.
void SetItemsCompletion(const QString& IDs, int Percent);
