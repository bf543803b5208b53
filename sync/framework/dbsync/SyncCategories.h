#pragma once
// Categories between two program databases: the simplest kind of the
// reconciliation scheme, and the one the event, to-do and message kinds map
// their categories through.

#include <QString>
#include <QtGlobal>

class TDB;
class TCategory;
class TSyncInfoList;

// Built-in categories (ids below 100) match by id, others by name.
bool SameCategory(const TCategory& Second, const TCategory& First);
// Name, colour, index and the source's stamp; nothing while the target's
// connection may not edit categories.
void CopyCategory(const TCategory& Source, TCategory& Target);
// CategoryIDs, when not empty, limits the first database's categories to
// those whose id occurs in the text. Ends committed or rolled back.
void SyncCategories(TDB& First, TDB& Second, TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems,
                    const QString& CategoryIDs);
