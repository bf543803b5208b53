#include "core/db/IBSecurityService.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

QString SecurityQuoted(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

} // namespace

void TIBSecurityService::SetSecurityAction(TSecurityAction value) {
    FSecurityAction = value;
    if (value == TSecurityAction::ActionDeleteUser) ClearParams();
}

void TIBSecurityService::ClearParams() {
    FModifyParams = TSecurityModifyParams();
    FFirstName.clear();
    FMiddleName.clear();
    FLastName.clear();
    FPassword.clear();
    FGroupID = 0;
    FUserID = 0;
}

void TIBSecurityService::PrepareStart() {
    ClearStartParams();
    switch (FSecurityAction) {
    case TSecurityAction::ActionAddUser:
        SetServiceStartAction(isc_action_svc_add_user);
        if (FUserName.isEmpty() || FUserName.contains(u' ')) RaiseClientError(94);
        AddStartByte(isc_action_svc_add_user);
        AddStartText(isc_spb_sec_username, FUserName);
        AddStartNumber(isc_spb_sec_userid, FUserID);
        AddStartNumber(isc_spb_sec_groupid, FGroupID);
        AddStartText(isc_spb_sec_password, FPassword);
        AddStartText(isc_spb_sec_firstname, FFirstName);
        AddStartText(isc_spb_sec_middlename, FMiddleName);
        AddStartText(isc_spb_sec_lastname, FLastName);
        AddStartText(isc_spb_sql_role_name, FSQLRole);
        break;
    case TSecurityAction::ActionDeleteUser:
        SetServiceStartAction(isc_action_svc_delete_user);
        if (FUserName.isEmpty()) RaiseClientError(94);
        AddStartByte(isc_action_svc_delete_user);
        AddStartText(isc_spb_sec_username, FUserName);
        break;
    case TSecurityAction::ActionModifyUser:
        SetServiceStartAction(isc_action_svc_modify_user);
        if (FUserName.isEmpty()) RaiseClientError(94);
        AddStartByte(isc_action_svc_modify_user);
        AddStartText(isc_spb_sec_username, FUserName);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyUserId))
            AddStartNumber(isc_spb_sec_userid, FUserID);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyGroupId))
            AddStartNumber(isc_spb_sec_groupid, FGroupID);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyPassword))
            AddStartText(isc_spb_sec_password, FPassword);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyFirstName))
            AddStartText(isc_spb_sec_firstname, FFirstName);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyMiddleName))
            AddStartText(isc_spb_sec_middlename, FMiddleName);
        if (FModifyParams.Has(TSecurityModifyParam::ModifyLastName))
            AddStartText(isc_spb_sec_lastname, FLastName);
        AddStartText(isc_spb_sql_role_name, FSQLRole);
        break;
    case TSecurityAction::ActionDisplayUser:
        break;
    }
    ClearParams();
}

void TIBSecurityService::AddUser() {
    if (!FUserDatabase.isEmpty()) return ExecuteSQL(AddUserSQL());
    RunUserAction(TSecurityAction::ActionAddUser);
}

void TIBSecurityService::ModifyUser() {
    if (!FUserDatabase.isEmpty()) {
        const QString sql = ModifyUserSQL();
        ClearParams();
        return ExecuteSQL(sql);
    }
    RunUserAction(TSecurityAction::ActionModifyUser);
}

void TIBSecurityService::DeleteUser() {
    if (!FUserDatabase.isEmpty()) return ExecuteSQL(DeleteUserSQL());
    RunUserAction(TSecurityAction::ActionDeleteUser);
}

// A user action runs on in the server after its start; the next start would
// find the service busy, and the action's own failure would go unseen. So
// each action returns once the server is done with it (or after 30 s).
void TIBSecurityService::RunUserAction(TSecurityAction Action) {
    SetSecurityAction(Action);
    ServiceStart();
    QDeadlineTimer deadline(30000);
    while (IsServiceRunning() && !deadline.hasExpired())
        QThread::msleep(5);
}

void TIBSecurityService::DisplayUsers() {
    if (!FUserDatabase.isEmpty()) return FetchUserInfoSQL();
    StartDisplay(nullptr);
    FetchUserInfo();
}

void TIBSecurityService::DisplayUser(const QString& UserName) {
    if (!FUserDatabase.isEmpty()) return FetchUserInfoSQL();
    StartDisplay(&UserName);
    FetchUserInfo();
}

// The display action, for every login or the one named.
void TIBSecurityService::StartDisplay(const QString* UserName) {
    SetSecurityAction(TSecurityAction::ActionDisplayUser);
    ClearParams();
    ClearStartParams();
    SetServiceStartAction(isc_action_svc_display_user);
    AddStartByte(isc_action_svc_display_user);
    if (UserName) AddStartText(isc_spb_sec_username, *UserName);
    InternalServiceStart();
}

void TIBSecurityService::FetchUserInfo() {
    FUserInfos.clear();
    SetQueryParams(QByteArray(1, char(isc_info_svc_get_users)));
    InternalServiceQuery();
    ExpectByte(0, isc_info_svc_get_users);
    std::vector<TUserInfo> list;
    list.reserve(10);
    int pos = 3;
    auto text = [&](int code) {
        ExpectByte(pos++, code);
        return ParseString(pos);
    };
    auto number = [&](int code) {
        ExpectByte(pos++, code);
        return ParseInteger(pos);
    };
    while (ByteAt(pos) != isc_info_end) {
        TUserInfo info;
        info.UserName = text(isc_spb_sec_username);
        info.FirstName = text(isc_spb_sec_firstname);
        info.MiddleName = text(isc_spb_sec_middlename);
        info.LastName = text(isc_spb_sec_lastname);
        info.UserID = number(isc_spb_sec_userid);
        info.GroupID = number(isc_spb_sec_groupid);
        // Firebird 3 adds the administrator flag of each login.
        if (ByteAt(pos) == isc_spb_sec_admin) number(isc_spb_sec_admin);
        list.push_back(std::move(info));
    }
    FUserInfos = std::move(list);
}

QString TIBSecurityService::UserDatabaseName() const {
    switch (Protocol()) {
    case TProtocol::TCP:
        return ServerName() + u':' + FUserDatabase;
    case TProtocol::SPX:
        return ServerName() + u'@' + FUserDatabase;
    case TProtocol::NamedPipe:
        return QStringLiteral("\\\\") + ServerName() + u'\\' + FUserDatabase;
    case TProtocol::Local:
        break;
    }
    return FUserDatabase;
}

void TIBSecurityService::CheckSQLUserName() const {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(FUserName).hasMatch()) RaiseClientError(94);
}

QString TIBSecurityService::AddUserSQL() const {
    CheckSQLUserName();
    QString sql = QStringLiteral("CREATE USER ") + FUserName + QStringLiteral(" SET PASSWORD ") +
                  SecurityQuoted(FPassword);
    auto text = [&](const char* clause, const QString& value) {
        if (!value.isEmpty()) sql += QLatin1String(clause) + SecurityQuoted(value);
    };
    auto number = [&](const char* clause, qint32 value) {
        if (value > 0) sql += QLatin1String(clause) + QString::number(value);
    };
    text(" DEFAULT ROLE ", FDefaultRole);
    text(" SYSTEM USER NAME ", FSystemUserName);
    text(" GROUP NAME ", FGroupName);
    number(" UID ", FUserID);
    number(" GID ", FGroupID);
    text(" DESCRIPTION ", FDescription);
    text(" FIRST NAME ", FFirstName);
    text(" MIDDLE NAME ", FMiddleName);
    text(" LAST NAME ", FLastName);
    return sql;
}

QString TIBSecurityService::ModifyUserSQL() const {
    CheckSQLUserName();
    QString sql = QStringLiteral("ALTER USER ") + FUserName + QStringLiteral(" SET");
    auto text = [&](TSecurityModifyParam member, const char* clause, const QString& value) {
        if (!FModifyParams.Has(member)) return;
        if (value.isEmpty())
            sql += QStringLiteral(" NO") + QLatin1String(clause).chopped(1);
        else
            sql += QLatin1String(clause) + SecurityQuoted(value);
    };
    auto number = [&](TSecurityModifyParam member, const char* clause, qint32 value) {
        if (!FModifyParams.Has(member)) return;
        if (value <= 0)
            sql += QStringLiteral(" NO") + QLatin1String(clause).chopped(1);
        else
            sql += QLatin1String(clause) + QString::number(value);
    };
    if (FModifyParams.Has(TSecurityModifyParam::ModifyPassword))
        sql += QStringLiteral(" PASSWORD ") + SecurityQuoted(FPassword);
    text(TSecurityModifyParam::ModifyDefaultRole, " DEFAULT ROLE ", FDefaultRole);
    text(TSecurityModifyParam::ModifySystemUserName, " SYSTEM USER NAME ", FSystemUserName);
    text(TSecurityModifyParam::ModifyGroupName, " GROUP NAME ", FGroupName);
    number(TSecurityModifyParam::ModifyUserId, " UID ", FUserID);
    number(TSecurityModifyParam::ModifyGroupId, " GID ", FGroupID);
    text(TSecurityModifyParam::ModifyDescription, " DESCRIPTION ", FDescription);
    text(TSecurityModifyParam::ModifyFirstName, " FIRST NAME ", FFirstName);
    text(TSecurityModifyParam::ModifyMiddleName, " MIDDLE NAME ", FMiddleName);
    text(TSecurityModifyParam::ModifyLastName, " LAST NAME ", FLastName);
    if (FModifyParams.Has(TSecurityModifyParam::ModifyActiveUser))
        sql += FActiveUser ? QStringLiteral(" ACTIVE") : QStringLiteral(" INACTIVE");
    return sql;
}

QString TIBSecurityService::DeleteUserSQL() const {
    CheckSQLUserName();
    return QStringLiteral("DROP USER ") + FUserName;
}

void TIBSecurityService::CreateSYSDSOUser(const QString& Password) {
    ExecuteSQL(Password.isEmpty()
                   ? QStringLiteral("CREATE USER SYSDSO")
                   : QStringLiteral("CREATE USER SYSDSO SET PASSWORD ") + SecurityQuoted(Password));
}

void TIBSecurityService::EnableEUA(bool Value) {
    ExecuteSQL(Value ? QStringLiteral("ALTER DATABASE ADD ADMIN OPTION")
                     : QStringLiteral("ALTER DATABASE DROP ADMIN OPTION"));
}

void TIBSecurityService::SuspendEUA(bool Value) {
    ExecuteSQL(Value ? QStringLiteral("ALTER DATABASE SET ADMIN OPTION INACTIVE")
                     : QStringLiteral("ALTER DATABASE SET ADMIN OPTION ACTIVE"));
}

namespace {

// The SQL mode's three components, linked; freed together, also on failure.
struct TSecuritySQLConnection {
    TIBDatabase Database;
    TIBTransaction Transaction;
    TIBSQL SQL;
    TSecuritySQLConnection(const QString& name, const QStringList& params, bool loginPrompt) {
        Database.SetDatabaseName(name);
        Database.SetParams(params);
        Database.SetLoginPrompt(loginPrompt);
        Transaction.SetDefaultDatabase(&Database);
        SQL.SetDatabase(&Database);
        SQL.SetTransaction(&Transaction);
    }
};

} // namespace

void TIBSecurityService::FetchUserInfoSQL() {
    FUserInfos.clear();
    TSecuritySQLConnection c(UserDatabaseName(), Params().Lines(), LoginPrompt());
    c.Database.Open();
    c.Transaction.StartTransaction();
    c.SQL.SetSQL(QStringLiteral("SELECT * FROM RDB$USERS"));
    c.SQL.ExecQuery();
    std::vector<TUserInfo> list;
    while (!c.SQL.Eof()) {
        TUserInfo info;
        auto field = [&](const char* name) {
            return c.SQL.FieldByName(QLatin1String(name)).AsString().trimmed();
        };
        info.UserName = field("RDB$USER_NAME");
        info.FirstName = field("RDB$FIRST_NAME");
        info.MiddleName = field("RDB$MIDDLE_NAME");
        info.LastName = field("RDB$LAST_NAME");
        info.GroupName = field("RDB$GROUP_NAME");
        info.SystemUserName = field("RDB$SYSTEM_USER_NAME");
        info.DefaultRole = field("RDB$DEFAULT_ROLE");
        info.Description = field("RDB$Description");
        info.GroupID = c.SQL.FieldByName(QStringLiteral("RDB$GID")).AsInteger();
        info.UserID = c.SQL.FieldByName(QStringLiteral("RDB$UID")).AsInteger();
        info.ActiveUser = field("RDB$USER_ACTIVE") == QLatin1String("Y");
        list.push_back(std::move(info));
        c.SQL.Next();
    }
    c.SQL.Close();
    c.Transaction.Commit();
    FUserInfos = std::move(list);
}

void TIBSecurityService::ExecuteSQL(const QString& Statement) {
    TSecuritySQLConnection c(UserDatabaseName(), Params().Lines(), LoginPrompt());
    c.Database.Open();
    TIBDatabaseInfo info(&c.Database);
    if (info.FullODS() < 11.2L)
        throw EIBClientError(
            0, QStringLiteral("%s is an InterBase 7.5 function. Please upgrade to InterBase 7.5 to "
                              "use this functonality")
                   .replace(QLatin1String("%s"), QLatin1String("This ")));
    c.Transaction.StartTransaction();
    c.SQL.SetSQL(Statement);
    c.SQL.ExecQuery();
    c.Transaction.Commit();
}
