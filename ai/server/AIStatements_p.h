#pragma once

#include <initializer_list>
// Statement helpers shared by the AI user store and its grants: every
// statement is sent with the cipher-bypass marker, so the column cipher of
// an armed connection leaves its values and results as stored.

#include <QString>
#include <memory>

class TIBSQL;
class TIBTransaction;

// The text, a blank and the marker.
QString AIStatementText(const QString& SQLText);
// A statement in the transaction (on its default database) with the marked text.
std::unique_ptr<TIBSQL> AIStatement(TIBTransaction& Transaction, const QString& SQLText);
// Runs a statement without parameters.
void AIExecute(TIBTransaction& Transaction, const QString& SQLText);
// The same with whole-number values bound to the statement's ":P0", ":P1", ...
void AIExecute(TIBTransaction& Transaction, const QString& SQLText, std::initializer_list<qint64> Values);
std::unique_ptr<TIBSQL> AIStatement(TIBTransaction& Transaction, const QString& SQLText,
                                    std::initializer_list<qint64> Values);
// The first column of the first row of a select with one text parameter
// NAME as a 64-bit number; 0 without a row.
qint64 AICountByName(TIBTransaction& Transaction, const QString& SQLText, const QString& Name);
// Whether the database has a table or a stored procedure of that name.
bool AITableExists(TIBTransaction& Transaction, const QString& Name);
bool AIProcedureExists(TIBTransaction& Transaction, const QString& Name);
