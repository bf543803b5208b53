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

// A list of lines kept by the program, as the data module holds its
// scripts: the lines, and the script they make joined by CR LF.
class TText {
public:
    TText() = default;
    explicit TText(QStringList lines) : FStrings(std::move(lines)) {}
    const QStringList& Strings() const { return FStrings; }
    void SetStrings(const QStringList& lines) { FStrings = lines; }
    QString Text() const { return FStrings.join(QStringLiteral("\r\n")); }

private:
    QStringList FStrings;
};

// The scripts of user rights and upgrades that the program keeps as lists:
// the grant list, the statements of deleting a user and of clearing a user's
// bit, the before-update triggers of the data-password change, and the list
// scripts of upgrade steps this program does not run (kept empty).
struct TDM {
    TText GrantScript;
    TText DelUserScript;
    TText AddCatItCount;
    TText To22Script;
    TText To25_1Script;
    TText To27Script;
    TText To271Script;
    TText To302Script;
    TText ClearAccessScript;
    TText UpdateTrigers;
};
// The program's one data module, made on first use.
const TDM& DM();
