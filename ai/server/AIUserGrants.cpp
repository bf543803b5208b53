/*
 * Turns the fixed entry list into GRANT and REVOKE statements for one login and runs them in the
 * caller's transaction. Granting and revoking the list use each entry whole, while the top-up
 * works on single rights split from the entries. Their keys have the same form as the keys built
 * from RDB$USER_PRIVILEGES, so the top-up is a set difference. The full revoke ignores the list
 * and builds its statements from the rows the server holds.
 */
#include "ai/server/AIUserGrants.h"

#include "ai/server/AIStatements_p.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/schema/Database.h"

#include <QSet>
#include <memory>

namespace {

// Not among AIPrivilegeEntries, so GrantUser and RevokeUser leave it alone; the top-up adds it,
// and RevokeAllPrivileges takes it when the server lists it.
const QString JournalProcedure = QStringLiteral("AIJOURNAL_ADD");

QString GrantText(const QString& privilege, const QString& userName) {
    // The two-argument arg() replaces both places in one pass, so a "%1" inside a login name is
    // not expanded again. The privilege goes in as plain SQL text and must come from the fixed
    // list.
    return QStringLiteral("GRANT %1 TO %2").arg(privilege, QuotedLogin(userName));
}

QString RevokeText(const QString& privilege, const QString& userName) {
    return QStringLiteral("REVOKE %1 FROM %2").arg(privilege, QuotedLogin(userName));
}

// Splits each entry into one right per privilege word. "SELECT, INSERT ON TASKEDITVIEW" gives
// "SELECT ON TASKEDITVIEW" with key "S TASKEDITVIEW" and "INSERT ON TASKEDITVIEW" with key "I
// TASKEDITVIEW".
std::vector<TAIUserPrivilege> BuildPrivilegeList() {
    std::vector<TAIUserPrivilege> list;
    const QString on = QStringLiteral(" ON ");
    const QString procedure = QStringLiteral("PROCEDURE ");
    for (const QString& entry : AIPrivilegeEntries()) {
        // The search is case-sensitive and its result is not tested, so every entry must contain "
        // ON " in capitals with single blanks.
        const qsizetype at = entry.indexOf(on);
        const QString object = entry.mid(at + on.size());
        // The grant text needs the word PROCEDURE, but the system table lists the bare name, so
        // the key drops it.
        const QString name =
            object.startsWith(procedure, Qt::CaseInsensitive) ? object.mid(procedure.size()) : object;
        for (QString word : entry.left(at).split(u',')) {
            word = word.trimmed();
            const bool execute = word.compare(QLatin1String("EXECUTE"), Qt::CaseInsensitive) == 0;
            // The server codes EXECUTE as X, not by its first letter; SELECT, INSERT, UPDATE and
            // DELETE are listed by their initials.
            const QString letter = execute ? QStringLiteral("X") : word.left(1).toUpper();
            list.push_back({word + on + object, letter + u' ' + name});
        }
    }
    list.push_back({QStringLiteral("EXECUTE ON PROCEDURE ") + JournalProcedure,
                    QStringLiteral("X ") + JournalProcedure});
    return list;
}

// The keys of the rights the server lists for the login, upper-cased. A
// right on some columns only is not the right on the object, which the
// top-up then still grants.
QSet<QString> HeldPrivilegeKeys(TIBTransaction& transaction, const QString& userName) {
    QSet<QString> held;
    // User type 8 limits the rows to users, so rights of a role with the same name do not count as
    // held.
    const std::unique_ptr<TIBSQL> sql = AIStatement(
        transaction,
        QStringLiteral("select trim(RDB$PRIVILEGE),trim(RDB$RELATION_NAME) from RDB$USER_PRIVILEGES "
                       "where RDB$USER=:NAME and RDB$USER_TYPE=8 and RDB$FIELD_NAME is null"));
    sql->ParamByName(QStringLiteral("NAME")).SetAsString(userName);
    sql->ExecQuery();
    while (!sql->Eof()) {
        // Must give the same form as TAIUserPrivilege::Key: letter, one blank, name. Both sides
        // are upper-cased before comparing. The same right from two grantors falls together in the
        // set.
        held.insert((sql->Fields(0).AsTrimString() + u' ' + sql->Fields(1).AsTrimString()).toUpper());
        sql->Next();
    }
    sql->Close();
    return held;
}

} // namespace

const QStringList& AIPrivilegeEntries() {
    // GrantUser, RevokeUser and the single-right list all derive from these entries. A login
    // granted before an entry was added receives that right only through TopUpAIUserPrivileges or
    // another GrantUser.
    static const QStringList entries = {
        QStringLiteral("SELECT ON CONTACTEDITVIEW"),
        QStringLiteral("SELECT ON CONTACTFIELDFULLVIEW"),
        QStringLiteral("SELECT ON ACCOUNTFULLVIEW"),
        QStringLiteral("SELECT ON INDEXVIEW"),
        QStringLiteral("SELECT ON CATEGORIES"),
        QStringLiteral("SELECT ON PARAM2VIEW"),
        QStringLiteral("SELECT, INSERT ON TASKEDITVIEW"),
        QStringLiteral("SELECT ON TASKFULLVIEW"),
        QStringLiteral("SELECT ON TASKFIELDFULLVIEW"),
        QStringLiteral("SELECT ON CALENDAREDITVIEW"),
        QStringLiteral("SELECT ON CALENDARFULLVIEW"),
        QStringLiteral("SELECT, INSERT, UPDATE, DELETE ON REPEATINFO"),
        QStringLiteral("SELECT, INSERT, UPDATE ON TODOEDITVIEW"),
        QStringLiteral("SELECT ON TODOFULLVIEW"),
        QStringLiteral("SELECT, INSERT, UPDATE ON TODOUSERDATAVIEW"),
        QStringLiteral("SELECT ON TODOLISTEDITVIEW"),
        QStringLiteral("SELECT ON TODOLISTFULLVIEW"),
        QStringLiteral("SELECT, INSERT, DELETE ON ASSIGNEES"),
        QStringLiteral("SELECT, UPDATE ON ATTACHMENTEDITVIEW"),
        QStringLiteral("SELECT, INSERT ON NOTEEDITVIEW"),
        QStringLiteral("SELECT ON NOTEFULLVIEW"),
        QStringLiteral("SELECT, INSERT, UPDATE ON NOTEUSERDATAVIEW"),
        QStringLiteral("SELECT, INSERT ON NOTETABEDITVIEW"),
        QStringLiteral("SELECT ON NOTETABFULLVIEW"),
        QStringLiteral("SELECT, INSERT, UPDATE ON NOTETABUSERDATAVIEW"),
        QStringLiteral("SELECT ON NOTETREEEDITVIEW"),
        QStringLiteral("SELECT ON NOTETREEFULLVIEW"),
        QStringLiteral("SELECT, INSERT, DELETE ON LINKS"),
        QStringLiteral("SELECT, INSERT, UPDATE, DELETE ON REMINDEREDITVIEW"),
        QStringLiteral("SELECT ON REMINDERFULLVIEW"),
        QStringLiteral("SELECT ON PARTICIPANTVIEW"),
        QStringLiteral("SELECT ON GROUPEDITVIEW"),
        QStringLiteral("EXECUTE ON PROCEDURE EDITCHECK"),
        QStringLiteral("EXECUTE ON PROCEDURE NOTEHASPARENT"),
        QStringLiteral("EXECUTE ON PROCEDURE TODOHASPARENT"),
        QStringLiteral("EXECUTE ON PROCEDURE SELECTSUBNOTES"),
        QStringLiteral("EXECUTE ON PROCEDURE SELECTSUBTODOS"),
        // The next instance of a completed repeating to-do copies its
        // attachments, which reads their names.
        QStringLiteral("SELECT ON ATTACHMENTNAMEVIEW"),
    };
    return entries;
}

const std::vector<TAIUserPrivilege>& AIPrivilegeList() {
    static const std::vector<TAIUserPrivilege> list = BuildPrivilegeList();
    return list;
}

void TAIUserGrants::GrantUser(TIBTransaction& Transaction, const QString& UserName) {
    // An entry with several privilege words is one statement. If a later statement raises, the
    // earlier grants stay pending in the transaction, so the caller must roll back rather than
    // commit.
    for (const QString& entry : AIPrivilegeEntries())
        AIExecute(Transaction, GrantText(entry, UserName));
}

void TAIUserGrants::RevokeUser(TIBTransaction& Transaction, const QString& UserName) {
    for (const QString& entry : AIPrivilegeEntries())
        AIExecute(Transaction, RevokeText(entry, UserName));
}

int TopUpAIUserPrivileges(TIBTransaction& Transaction, const QString& UserName) {
    const bool journal = AIProcedureExists(Transaction, JournalProcedure);
    // Read once before the first grant; the loop compares with this snapshot and not with its own
    // grants.
    const QSet<QString> held = HeldPrivilegeKeys(Transaction, UserName);
    int granted = 0;
    for (const TAIUserPrivilege& privilege : AIPrivilegeList()) {
        if (held.contains(privilege.Key.toUpper())) continue;
        // Granting on a procedure that does not exist would raise and end the top-up, so a
        // database without the journal skips this right and does not count it.
        if (!journal && privilege.Key == QStringLiteral("X ") + JournalProcedure) continue;
        // A login that holds only "S TASKEDITVIEW" gets INSERT ON TASKEDITVIEW here, without
        // SELECT being granted a second time.
        AIExecute(Transaction, GrantText(privilege.Grant, UserName));
        ++granted;
    }
    return granted;
}

QStringList AIRevokeAllStatements(TIBTransaction& Transaction, const QString& UserName) {
    QStringList statements;
    // Column rights are wanted here, so RDB$FIELD_NAME is selected instead of filtered as in
    // HeldPrivilegeKeys. CURRENT_USER comes along in each row for the comparison with the grantor.
    const std::unique_ptr<TIBSQL> sql = AIStatement(
        Transaction, QStringLiteral("select trim(RDB$PRIVILEGE),trim(RDB$RELATION_NAME),trim(RDB$FIELD_NAME),"
                                    "RDB$OBJECT_TYPE,trim(RDB$GRANTOR),CURRENT_USER from RDB$USER_PRIVILEGES where "
                                    "RDB$USER=:NAME and RDB$USER_TYPE=8"));
    sql->ParamByName(QStringLiteral("NAME")).SetAsString(UserName);
    sql->ExecQuery();
    const QString user = QuotedLogin(UserName);
    while (!sql->Eof()) {
        const QString privilege = sql->Fields(0).AsString();
        const QString relation = QuotedLogin(sql->Fields(1).AsString());
        const QString field = sql->Fields(2).IsNull() ? QString() : sql->Fields(2).AsString();
        // A null type becomes -1, which cannot pass the test for a procedure below.
        const int objectType = sql->Fields(3).IsNull() ? -1 : sql->Fields(3).AsInteger();
        const QString grantor = sql->Fields(4).IsNull() ? QString() : sql->Fields(4).AsString();
        // A revoke takes only the rights its own login granted; those of
        // another grantor are named with it.
        const QString grantedBy = grantor.isEmpty() || grantor == sql->Fields(5).AsTrimString()
                                      ? QString()
                                      : QStringLiteral(" GRANTED BY ") + QuotedLogin(grantor);
        QString statement;
        // M marks a role membership: the relation column then holds the role's name, and the
        // statement has no ON part.
        if (privilege == QLatin1String("M")) {
            statement = QStringLiteral("REVOKE %1 FROM %2").arg(relation, user);
        } else if (privilege == QLatin1String("X") && objectType == 5) {
            statement = QStringLiteral("REVOKE EXECUTE ON PROCEDURE %1 FROM %2").arg(relation, user);
        } else if (privilege.size() == 1) {
            static const struct {
                char Letter;
                const char* Word;
            } words[] = {{'S', "SELECT"}, {'I', "INSERT"}, {'U', "UPDATE"}, {'D', "DELETE"}, {'R', "REFERENCES"}};
            for (const auto& w : words) {
                if (privilege[0] != QLatin1Char(w.Letter)) continue;
                QString word = QLatin1String(w.Word);
                // A null column means the right covers the whole object. Letter U with a column
                // gives REVOKE UPDATE (column) ON the table; without one it gives REVOKE UPDATE ON
                // the table.
                if (!field.isEmpty()) word = QStringLiteral("%1 (%2)").arg(word, QuotedLogin(field));
                statement = QStringLiteral("REVOKE %1 ON %2 FROM %3").arg(word, relation, user);
            }
        }
        // The grantor is part of the comparison: the same right from two grantors needs two
        // statements, while exact repeats are dropped. The linear search keeps the order in which
        // rows were met.
        if (!statement.isEmpty() && !statements.contains(statement + grantedBy)) statements << statement + grantedBy;
        sql->Next();
    }
    sql->Close();
    return statements;
}

// Follows the server's rows rather than AIPrivilegeEntries, so table and procedure rights granted
// outside the list are taken too. A login without listed rights runs no statement.
void RevokeAllPrivileges(TIBTransaction& Transaction, const QString& UserName) {
    // Run once the list is read: each revoke changes the table being read.
    for (const QString& statement : AIRevokeAllStatements(Transaction, UserName))
        AIExecute(Transaction, statement);
}
