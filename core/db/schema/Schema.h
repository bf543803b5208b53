#pragma once
// The schema of the program database: the creation scripts "NewDBScript"
// (domains, tables, keys, indexes, generators, the rows a new database
// starts with) and "To266Script" (the version 26.6 step run at creation:
// the AI tables). Both are plain Firebird SQL in core/resources/sql, built
// into the program as resources.

#include <QString>
#include <QStringList>

class TDB;

// The text of a creation script resource; raises EVexaError when the
// program lacks it.
QString SchemaScript(const QString& name);

// Runs "NewDBScript" and then "To266Script" on an open connection in write
// transaction 1, errors not ignored: inside the caller's transaction when
// one is active, else in one of its own that is committed at the end.
void RunCreationScripts(TDB& db);

// The rights an active user other than the owner holds, one object right
// per line as it follows the word GRANT ("ALL ON CONTACTEDITVIEW", "SELECT
// ON USERVIEW", "EXECUTE ON PROCEDURE EDITCHECK"): 104 lines, in order.
QStringList GrantScriptLines();
