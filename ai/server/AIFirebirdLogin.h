#pragma once
// The AI user's login on a Firebird server, kept through the server's
// security service with the owner's own connection parameters. A local
// database file has no server logins and so no manager.

#include "ai/server/AIUsers.h"

#include <QString>
#include <functional>
#include <memory>

class TIBDatabase;
class TIBSecurityService;

// The server part of a database name: the text before its first colon
// when that colon is the third character or later ("host/3051:/path"
// gives "host/3051"); empty for a local file ("/path", or a drive letter
// such as "C:\path").
QString AIServerNameOf(const QString& DatabaseName);

// A manager for the database's server, or none for a local file. Raises
// EAIUserError without a database.
std::shared_ptr<IAIUserFirebirdLogin> AIFirebirdLoginFor(TIBDatabase* Database);

class TAIFirebirdLogin : public IAIUserFirebirdLogin {
public:
    // Raises EAIUserError without a database.
    TAIFirebirdLogin(TIBDatabase* Database, QString ServerName);

    // Whether the server lists the login, blanks trimmed, in any case.
    bool LoginExists(const QString& UserName) override;
    void CreateLogin(const QString& UserName, const QString& Password) override;
    void ChangePassword(const QString& UserName, const QString& Password) override;
    void DropLogin(const QString& UserName) override;

    const QString& ServerName() const { return FServerName; }

private:
    // Attaches, runs the step, detaches; every failure as EAIUserLoginError
    // naming the step that failed.
    void Run(const char* Step, const QString& UserName, const std::function<void(TIBSecurityService&)>& Operation);

    TIBDatabase* FDatabase;
    QString FServerName;
};
