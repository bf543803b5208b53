#pragma once
// A value area of a statement: the input parameters or the output columns.
// Owns the descriptor block in the client's published XSQLDA layout (handed
// to the client as it is), one TIBXSQLVAR per entry and every entry's value
// buffer and null indicator. Entries are kept until the area goes, so a
// smaller count reuses them. Belongs to its statement's thread.

#include "core/db/client/IBXSQLVAR.h"
#include "core/db/client/SQLVar.h"
#include "core/platform/NotifyEvent.h"

#include <QString>
#include <QStringList>
#include <ibase.h>
#include <memory>
#include <vector>

class TIBSQL;

// Parameter and column names as compared: blanks and control characters
// trimmed; in dialect 1 upper case; otherwise a quoted name loses its quotes
// (doubled quotes inside become one) and any other is upper-cased.
QString NormalizeSQLName(const QString& name, int dialect);

class TIBXSQLDA : public TObject {
public:
    explicit TIBXSQLDA(TIBSQL* sql);
    TIBXSQLDA(const TIBXSQLDA&) = delete;
    TIBXSQLDA& operator=(const TIBXSQLDA&) = delete;

    int Count() const { return FCount; }
    // Clears the names; grows the descriptor and the variables when needed.
    void SetCount(int value);
    // Client error 26 outside 0 to Count - 1.
    TIBXSQLVAR& Vars(int index) const { return GetSQLVAR(index); }
    TIBXSQLVAR& operator[](int index) const { return GetSQLVAR(index); }
    TIBXSQLVAR& GetSQLVAR(int index) const;
    void AddName(const QString& name, int position);
    // Client error 46 with the name as passed when no variable has it.
    TIBXSQLVAR& ByName(const QString& name) const;
    TIBXSQLVAR* FindVar(const QString& name) const;
    // After a describe: relation name, unique names, buffers and indicators.
    void SetupVars();
    // Null until a count above 0 was set.
    XSQLDA* AsXSQLDA();
    bool Modified() const;
    // Each name followed by CR LF.
    QString Names() const;
    int RecordSize() const;
    const QString& UniqueRelationName() const { return FUniqueRelationName; }

private:
    // Writers walk the variables of their name.
    friend class TIBXSQLVAR;

    // Marks the variables whose name another one shares, once after the
    // names changed: most names are their variable's own, and a writer then
    // need not compare every name.
    void KnowNameGroups();

    TIBSQL* FSQL;
    int FCount = 0;
    QStringList FNames;
    bool FNameGroupsKnown = false;
    int FSize = 0;
    // Declared before the variables so that they go first.
    std::vector<char> FXSQLDA;
    std::vector<std::unique_ptr<TSQLVARBuffers>> FBuffers;
    std::vector<std::unique_ptr<TIBXSQLVAR>> FXSQLVARs;
    QString FUniqueRelationName;
};
