#pragma once
// The SQL rights of the AI assistant's own database login: the fixed list it
// receives, the grants object that gives or takes the whole list, and the
// top-up that adds only what a login granted from an older list lacks. The
// login works through these rights alone, so the server decides what the
// assistant may touch.

#include <QString>
#include <QStringList>
#include <vector>

class TIBTransaction;

// One single right: the text after GRANT and how the server lists it (the
// privilege letter, a blank and the object name), e.g. "INSERT ON
// TASKEDITVIEW" / "I TASKEDITVIEW", "EXECUTE ON PROCEDURE EDITCHECK" / "X
// EDITCHECK".
struct TAIUserPrivilege {
    QString Grant;
    QString Key;
    bool operator==(const TAIUserPrivilege&) const = default;
};

// The 37 entries of the list in the order they are granted: privilege
// words separated by commas, ON and the object.
const QStringList& AIPrivilegeEntries();

// The single rights of the entries in order, then EXECUTE on the journal
// procedure AIJOURNAL_ADD (granted apart from the list).
const std::vector<TAIUserPrivilege>& AIPrivilegeList();

// Gives or takes the list's rights in the caller's transaction, which
// rolls back when a statement fails.
class IAIUserGrants {
public:
    virtual ~IAIUserGrants() = default;
    virtual void GrantUser(TIBTransaction& Transaction, const QString& UserName) = 0;
    virtual void RevokeUser(TIBTransaction& Transaction, const QString& UserName) = 0;
};

// One statement per entry of the list, the login as a quoted identifier.
class TAIUserGrants : public IAIUserGrants {
public:
    void GrantUser(TIBTransaction& Transaction, const QString& UserName) override;
    void RevokeUser(TIBTransaction& Transaction, const QString& UserName) override;
};

// Grants the login each single right of AIPrivilegeList that the server does
// not list for it on the whole object (the journal procedure's only when
// that procedure exists), in the caller's transaction; answers how many it
// granted. A failing grant raises the database error.
int TopUpAIUserPrivileges(TIBTransaction& Transaction, const QString& UserName);

// Takes from the login every right the server lists for it: role
// memberships, EXECUTE on procedures and the table rights, column rights
// with their column. Each distinct statement runs once, after the list was
// read. The names come from the system tables and are quoted as
// identifiers, since on a server they may hold any character.
void RevokeAllPrivileges(TIBTransaction& Transaction, const QString& UserName);
// The statements RevokeAllPrivileges runs, in the order first met.
QStringList AIRevokeAllStatements(TIBTransaction& Transaction, const QString& UserName);
