#pragma once
// The column layout and view parameters of a module's list view between
// two program databases: a one-way run replaces the target's layout of the
// view, a both-ways run leaves each database its own.

#include <QString>
#include <QtGlobal>

class TDB;
class TSyncInfoList;

// Ids of 2000 and above are user-defined fields: mapped through FieldPairs.
inline constexpr qint64 FirstMappedViewField = 2000;

// One SortFields text mapped: every entry keeps its "~" and its sign, ids of
// 2000 and above (by absolute value) are mapped through FieldPairs, empty
// entries stay empty; an entry that is no number is kept as it is.
QString MapSortFields(const QString& SortFields, const TSyncInfoList* FieldPairs, bool FromFirst);

// Replaces Target's rows of the view with Source's, mapped; a row whose
// parent has no partner is dropped. In write transaction 1 of Target,
// committed, or rolled back on an error.
void CopyViewLayout(TDB& Source, TDB& Target, qint32 idView, const TSyncInfoList* FieldPairs,
                    const TSyncInfoList* ParentPairs, const TSyncInfoList* ItemPairs, bool FromFirst);
void SyncViewLayout(TDB& First, TDB& Second, qint32 idView, const TSyncInfoList* FieldPairs,
                    const TSyncInfoList* ParentPairs, const TSyncInfoList* ItemPairs, quint8 Direction);
