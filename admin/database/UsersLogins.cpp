/*
 * Turns the property-style calls of TIBSecurityService into plain functions: each login action
 * passes RunAttached a lambda that sets the name and password it needs and then makes one call.
 * The caller keeps the service and can use it for one action after another.
 */
#include "admin/database/UsersLogins.h"

#include "core/db/IBSecurityService.h"

#include <functional>

namespace {

// Attach stands before the try, so when it fails nothing is detached. An error of the action is
// thrown on after the detach.
void RunAttached(TIBSecurityService& Service, const std::function<void()>& Action) {
    Service.Attach();
    try {
        Action();
    } catch (...) {
        if (Service.Active()) Service.Detach();
        throw;
    }
    if (Service.Active()) Service.Detach();
}

} // namespace

// Defined here because the header only declares the service class, and delete needs its full type
// to run the destructor.
void TSecurityServiceDeleter::operator()(TIBSecurityService* Service) const { delete Service; }

TSecurityServicePtr NewUsersSecurityService(const QStringList& Params, const QString& Server) {
    TSecurityServicePtr service(new TIBSecurityService);
    service->SetLoginPrompt(false);
    service->SetParams(Params);
    service->SetServerName(Server);
    return service;
}

QStringList ListLogins(TIBSecurityService& Service) {
    QStringList logins;
    RunAttached(Service, [&] {
        Service.DisplayUsers();
        for (int i = 0; i < Service.UserInfoCount(); ++i) logins << Service.GetUserInfo(i)->UserName.trimmed();
    });
    return logins;
}

void AddLogin(TIBSecurityService& Service, const QString& Name, const QString& Password) {
    RunAttached(Service, [&] {
        Service.SetUserName(Name);
        Service.SetPassword(Password);
        Service.AddUser();
    });
}

void ChangeLoginPassword(TIBSecurityService& Service, const QString& Name, const QString& Password) {
    RunAttached(Service, [&] {
        Service.SetUserName(Name);
        Service.SetPassword(Password);
        Service.ModifyUser();
    });
}

void DeleteLogin(TIBSecurityService& Service, const QString& Name) {
    RunAttached(Service, [&] {
        Service.SetUserName(Name);
        Service.DeleteUser();
    });
}
