#include "ai/server/AIUsers.h"

#include "ai/server/AIStatements_p.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

namespace {

const QString AIUsersTable = QStringLiteral("AIUSERS");

// The AI parts write in short read-committed transactions that fail at once
// on a lock conflict instead of waiting.
const QStringList AIWriteTransactionParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                              QStringLiteral("nowait")};

bool IsCapital(QChar c) {
    return c >= u'A' && c <= u'Z';
}

bool IsOne(TIBXSQLVAR& field) {
    return !field.IsNull() && field.AsInt64() == 1;
}

} // namespace

bool IsValidAIUserName(const QString& Name) {
    if (Name.isEmpty() || Name.size() > AIUserNameMaxLength) return false;
    if (!IsCapital(Name[0])) return false;
    for (const QChar c : Name)
        if (!IsCapital(c) && !(c >= u'0' && c <= u'9') && c != u'_') return false;
    return Name != QLatin1String("PUBLIC") && Name != QLatin1String("SYSDBA");
}

TAIUserAccess AIUserAccessOf(const TAIUserInfo& Info) {
    if (Info.FullAccess || Info.EditCategory || Info.EditContField || Info.EditNoteIcon ||
        Info.UserMask == 0 || Info.ReadAccessMask != Info.UserMask)
        return auaCustom;
    if (Info.WriteAccessMask == 0) return auaReadOnly;
    return Info.WriteAccessMask == Info.UserMask ? auaAssistant : auaCustom;
}

TAIUsers::TAIUsers(TIBDatabase* Database, std::shared_ptr<IAIUserGrants> Grants,
                   std::shared_ptr<IAIUserFirebirdLogin> FirebirdLogin,
                   std::shared_ptr<IAIUserChangeObserver> Observer)
    : FDatabase(Database), FGrants(std::move(Grants)), FFirebirdLogin(std::move(FirebirdLogin)),
      FObserver(std::move(Observer)) {
    if (!FDatabase) throw EAIUserError(QStringLiteral("TAIUsers: Database is required"));
    if (!FGrants) throw EAIUserError(QStringLiteral("TAIUsers: Grants is required"));
}

std::unique_ptr<TIBTransaction> TAIUsers::StartTransaction() {
    auto transaction = std::make_unique<TIBTransaction>();
    transaction->SetDefaultDatabase(FDatabase);
    transaction->SetParams(AIWriteTransactionParams);
    // Freed while still active (an exception on the way out) it rolls back.
    transaction->SetDefaultAction(TARollback);
    transaction->StartTransaction();
    return transaction;
}

template <class TWork> auto TAIUsers::InTransaction(TWork work) {
    const std::unique_ptr<TIBTransaction> transaction = StartTransaction();
    try {
        auto result = work(*transaction);
        if (transaction->Active()) transaction->Commit();
        return result;
    } catch (...) {
        if (transaction->Active()) transaction->Rollback();
        throw;
    }
}

bool TAIUsers::ReadAIUser(TIBTransaction& Transaction, TAIUserInfo& Info) {
    Info = TAIUserInfo();
    const std::unique_ptr<TIBSQL> sql = AIStatement(
        Transaction, QStringLiteral("select U.IDUSER,U.NAME,U.USERMASK,U.READACCESSMASK,"
                                    "U.WRITEACCESSMASK,U.FULLACCESS,U.EDITCATEGORY,U.EDITCONTFIELD,"
                                    "U.EDITNOTEICON,U.USERACTIVE,A.PASSWORDSALT,A.PASSWORDHASH,"
                                    "A.CREATED,A.PASSWORDCHANGED from AIUSERS A join USERS U on "
                                    "U.IDUSER=A.IDUSER"));
    sql->ExecQuery();
    if (sql->Eof()) {
        sql->Close();
        return false;
    }
    TAIUserInfo info;
    info.IdUser = sql->Fields(0).AsInteger();
    info.Name = sql->Fields(1).AsTrimString();
    info.UserMask = sql->Fields(2).AsInt64();
    info.ReadAccessMask = sql->Fields(3).AsInt64();
    info.WriteAccessMask = sql->Fields(4).AsInt64();
    info.FullAccess = IsOne(sql->Fields(5));
    info.EditCategory = IsOne(sql->Fields(6));
    info.EditContField = IsOne(sql->Fields(7));
    info.EditNoteIcon = IsOne(sql->Fields(8));
    info.Active = IsOne(sql->Fields(9));
    info.Created = sql->Fields(12).AsDateTime();
    info.PasswordChanged = sql->Fields(13).AsDateTime();
    info.Access = AIUserAccessOf(info);
    sql->Next();
    const bool second = !sql->Eof();
    sql->Close();
    if (second) throw EAIUserError(QStringLiteral("The database has more than one AI user"));
    Info = info;
    return true;
}

bool TAIUsers::Find(TAIUserInfo& Info) {
    Info = TAIUserInfo();
    return InTransaction([&](TIBTransaction& transaction) {
        return AITableExists(transaction, AIUsersTable) && ReadAIUser(transaction, Info);
    });
}

int TAIUsers::TopUpGrants() {
    return InTransaction([&](TIBTransaction& transaction) {
        TAIUserInfo info;
        if (!AITableExists(transaction, AIUsersTable) || !ReadAIUser(transaction, info)) return 0;
        if (!IsValidAIUserName(info.Name))
            throw EAIUserInvalidName(QStringLiteral("The AI user row has an invalid name"));
        return TopUpAIUserPrivileges(transaction, info.Name);
    });
}
