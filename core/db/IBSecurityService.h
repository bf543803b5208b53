#pragma once
// The logins of a Firebird server through its services manager: list them,
// add, change and delete one. A second mode (UserDatabase set) does the same
// with SQL user statements on a connection of its own to that database.

#include "core/db/IBServices.h"

#include <QString>
#include <vector>

enum class TSecurityAction { ActionAddUser, ActionDeleteUser, ActionModifyUser, ActionDisplayUser };

enum class TSecurityModifyParam {
    ModifyFirstName,
    ModifyMiddleName,
    ModifyLastName,
    ModifyUserId,
    ModifyGroupId,
    ModifyPassword,
    ModifySystemUserName,
    ModifyGroupName,
    ModifyDefaultRole,
    ModifyDescription,
    ModifyActiveUser
};
using TSecurityModifyParams = TSet<TSecurityModifyParam>;

struct TUserInfo {
    QString UserName;
    QString FirstName;
    QString MiddleName;
    QString LastName;
    qint32 GroupID = 0;
    qint32 UserID = 0;
    QString GroupName;
    QString SystemUserName;
    QString DefaultRole;
    QString Description;
    bool ActiveUser = false;
};

class TIBSecurityService : public TIBControlAndQueryService {
public:
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& value) { Set(FPassword, value, TSecurityModifyParam::ModifyPassword); }
    const QString& FirstName() const { return FFirstName; }
    void SetFirstName(const QString& value) { Set(FFirstName, value, TSecurityModifyParam::ModifyFirstName); }
    const QString& MiddleName() const { return FMiddleName; }
    void SetMiddleName(const QString& value) {
        Set(FMiddleName, value, TSecurityModifyParam::ModifyMiddleName);
    }
    const QString& LastName() const { return FLastName; }
    void SetLastName(const QString& value) { Set(FLastName, value, TSecurityModifyParam::ModifyLastName); }
    qint32 UserID() const { return FUserID; }
    void SetUserID(qint32 value) { Set(FUserID, value, TSecurityModifyParam::ModifyUserId); }
    qint32 GroupID() const { return FGroupID; }
    void SetGroupID(qint32 value) { Set(FGroupID, value, TSecurityModifyParam::ModifyGroupId); }
    const QString& SQLRole() const { return FSQLRole; }
    void SetSQLRole(const QString& value) { FSQLRole = value; }
    const QString& SystemUserName() const { return FSystemUserName; }
    void SetSystemUserName(const QString& value) {
        Set(FSystemUserName, value, TSecurityModifyParam::ModifySystemUserName);
    }
    const QString& GroupName() const { return FGroupName; }
    void SetGroupName(const QString& value) { Set(FGroupName, value, TSecurityModifyParam::ModifyGroupName); }
    const QString& DefaultRole() const { return FDefaultRole; }
    void SetDefaultRole(const QString& value) {
        Set(FDefaultRole, value, TSecurityModifyParam::ModifyDefaultRole);
    }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) {
        Set(FDescription, value, TSecurityModifyParam::ModifyDescription);
    }
    bool ActiveUser() const { return FActiveUser; }
    void SetActiveUser(bool value) { Set(FActiveUser, value, TSecurityModifyParam::ModifyActiveUser); }
    const QString& UserDatabase() const { return FUserDatabase; }
    void SetUserDatabase(const QString& value) { FUserDatabase = value; }
    TSecurityAction SecurityAction() const { return FSecurityAction; }
    void SetSecurityAction(TSecurityAction value);
    TSecurityModifyParams ModifyParams() const { return FModifyParams; }

    int UserInfoCount() const { return int(FUserInfos.size()); }
    const TUserInfo* GetUserInfo(int index) const {
        return index >= 0 && index < int(FUserInfos.size()) ? &FUserInfos[size_t(index)] : nullptr;
    }

    void AddUser();
    void ModifyUser();
    void DeleteUser();
    void DisplayUsers();
    void DisplayUser(const QString& UserName);
    void CreateSYSDSOUser(const QString& Password);
    void EnableEUA(bool Value);
    void SuspendEUA(bool Value);

    // The SQL mode's statements, as they are run (tests); raise 94 for a
    // user name that is not a plain identifier.
    QString AddUserSQL() const;
    QString ModifyUserSQL() const;
    QString DeleteUserSQL() const;
    // The SQL mode's database name by protocol.
    QString UserDatabaseName() const;

protected:
    void PrepareStart() override;

private:
    template <class T> void Set(T& field, const T& value, TSecurityModifyParam member) {
        field = value;
        FModifyParams.Include(member);
    }
    void ClearParams();
    void RunUserAction(TSecurityAction Action);
    void StartDisplay(const QString* UserName);
    void FetchUserInfo();
    void FetchUserInfoSQL();
    void ExecuteSQL(const QString& Statement);
    void CheckSQLUserName() const;

    QString FUserName, FPassword, FFirstName, FMiddleName, FLastName, FSQLRole, FSystemUserName, FGroupName,
        FDefaultRole, FDescription, FUserDatabase;
    qint32 FUserID = 0;
    qint32 FGroupID = 0;
    bool FActiveUser = false;
    TSecurityAction FSecurityAction = TSecurityAction::ActionAddUser;
    TSecurityModifyParams FModifyParams;
    std::vector<TUserInfo> FUserInfos;
};
