#pragma once
// Custom-field definitions of one item kind between two program databases
// (the fields of to-dos, of password entries): paired by built-in id or by
// the name of a custom field, guarded by the connection's field right.

#include <QtGlobal>

class TDB;
class TBaseField;
class TBaseFieldList;
class TSyncInfoList;

// A built-in id (below 1000) equal to the first's, or two custom fields of
// the same name.
bool SameFieldDef(const TBaseField& Second, const TBaseField& First);
// The source's definition and stamp; nothing while the target's
// connection may not change definitions.
void CopyFieldDef(const TBaseField& Source, TBaseField& Target);
// The lists are loaded by the caller (all definitions); switched-off ones
// count as gone. Ends committed or rolled back.
void SyncFieldDefs(TDB& First, TDB& Second, TBaseFieldList& FirstFields, TBaseFieldList& SecondFields,
                   TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems);
