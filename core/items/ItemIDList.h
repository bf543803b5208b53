#pragma once
// Comma lists of item identifiers that reach statement texts: every entry
// parsed as a 64-bit number (what is none is dropped, so that nothing else
// reaches the SQL), each once, and cut into pieces Firebird accepts in one
// "in" list.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

class TDB;
class TSQL;

// Firebird 3 refuses "in" lists of more than 1500 values.
inline constexpr qsizetype ItemIDChunkSize = 1000;

// The numbers of the comma list, each once, in their order.
QList<qint64> ParseItemIDs(const QString& IDs);
// The numbers joined by "," in pieces of at most ItemIDChunkSize.
QStringList ItemIDChunks(const QList<qint64>& IDs);
// ":P0,:P1,…" for an "in" list of Count parameters.
QString ParamMarks(qsizetype Count);
// Runs the read statement Text for the items IDs and hands each row to Row.
// Up to ItemIDChunkSize items get InClause (with "%1" for the parameter
// marks) appended and ask for their own rows; more read the whole of Text.
void ReadRowsOfItems(TDB& DB, QString Text, const QString& InClause, const std::vector<qint64>& IDs,
                     const std::function<void(TSQL&)>& Row);

// A member identifier as groups keep it: the decimal form of a nonzero
// 64-bit number; empty for what is none.
QString ItemIDKey(const QString& ID);
// Members kept sorted as texts, each once; false when nothing changed.
bool InsertSortedItemID(QStringList& IDs, const QString& ID);
bool RemoveSortedItemID(QStringList& IDs, const QString& ID);
