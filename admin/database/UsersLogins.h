#pragma once
// The server logins of the users dialog through the services manager, kept
// apart from the users table's types (both name a TUserInfo). Each action
// attaches the service, runs and detaches it, also after an error.

#include <QString>
#include <QStringList>
#include <memory>

class TIBSecurityService;

struct TSecurityServiceDeleter {
    void operator()(TIBSecurityService* Service) const;
};
using TSecurityServicePtr = std::unique_ptr<TIBSecurityService, TSecurityServiceDeleter>;

// No login prompt; Params the connection's own login, Server the server
// part of the database name.
TSecurityServicePtr NewUsersSecurityService(const QStringList& Params, const QString& Server);
QStringList ListLogins(TIBSecurityService& Service);
void AddLogin(TIBSecurityService& Service, const QString& Name, const QString& Password);
void ChangeLoginPassword(TIBSecurityService& Service, const QString& Name, const QString& Password);
void DeleteLogin(TIBSecurityService& Service, const QString& Name);
