/*
 * Keeps server logins by opening a fresh security service session for each operation.
 * AIFirebirdLoginFor takes the server from the database name and gives no manager when there is
 * none. The four login operations each hand Run a lambda, and Run sets up and attaches the
 * service, calls the lambda and detaches. The database is held as a plain pointer and its
 * parameters are read on each call, so it must outlive the manager.
 */
#include "ai/server/AIFirebirdLogin.h"

#include "ai/server/AIPipe.h"
#include "core/db/IBSecurityService.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"

QString AIServerNameOf(const QString& DatabaseName) {
    // Without a colon indexOf gives -1, which fails the same test as a drive letter, so "/path"
    // counts as local too.
    const qsizetype colon = DatabaseName.indexOf(u':');
    // At index 0 or 1 the colon follows a drive letter.
    return colon >= 2 ? DatabaseName.left(colon) : QString();
}

std::shared_ptr<IAIUserFirebirdLogin> AIFirebirdLoginFor(TIBDatabase* Database) {
    if (!Database) throw EAIUserError(QStringLiteral("AIFirebirdLoginFor: Database is required"));
    const QString server = AIServerNameOf(Database->DatabaseName());
    if (server.isEmpty()) return nullptr;
    return std::make_shared<TAIFirebirdLogin>(Database, server);
}

TAIFirebirdLogin::TAIFirebirdLogin(TIBDatabase* Database, QString ServerName)
    : FDatabase(Database), FServerName(std::move(ServerName)) {
    if (!FDatabase) throw EAIUserError(QStringLiteral("TAIFirebirdLogin: Database is required"));
}

void TAIFirebirdLogin::Run(const char* Step, const QString& UserName,
                           const std::function<void(TIBSecurityService&)>& Operation) {
    // Moves along with the work so that the handler can name the phase that threw; "attach" also
    // covers the setup before it.
    QString step = QStringLiteral("attach");
    try {
        TIBSecurityService service;
        service.SetLoginPrompt(false);
        // The owner's login as it is; never written to a log.
        service.SetParams(FDatabase->Params().Lines());
        service.SetServerName(FServerName);
        service.Attach();
        step = QLatin1String(Step);
        Operation(service);
        step = QStringLiteral("detach");
        // A throw here is still reported as a failure although Operation has already run, so
        // "detach" in the message means the login change itself went through.
        if (service.Active()) service.Detach();
    } catch (const std::exception& e) {
        // Only the exception's class name and, for an EIBError, its two codes go into the message;
        // its own text is left out.
        QString client;
        if (const auto* ib = dynamic_cast<const EIBError*>(&e))
            client = QStringLiteral(", SQLCODE %1, error %2").arg(ib->SQLCode()).arg(ib->IBErrorCode());
        throw EAIUserLoginError(QStringLiteral("Firebird security service: %1 for the login \"%2\" failed (%3%4)")
                                    .arg(step, UserName, AIExceptionClassName(e), client));
    }
}

bool TAIFirebirdLogin::LoginExists(const QString& UserName) {
    bool found = false;
    const QString wanted = UserName.trimmed();
    Run("display users", UserName, [&](TIBSecurityService& service) {
        service.DisplayUsers();
        for (int i = 0; i < service.UserInfoCount(); ++i)
            if (service.GetUserInfo(i)->UserName.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) found = true;
    });
    return found;
}

void TAIFirebirdLogin::CreateLogin(const QString& UserName, const QString& Password) {
    Run("add user", UserName, [&](TIBSecurityService& service) {
        service.SetUserName(UserName);
        service.SetPassword(Password);
        service.AddUser();
    });
}

void TAIFirebirdLogin::ChangePassword(const QString& UserName, const QString& Password) {
    Run("modify user", UserName, [&](TIBSecurityService& service) {
        service.SetUserName(UserName);
        service.SetPassword(Password);
        service.ModifyUser();
    });
}

void TAIFirebirdLogin::DropLogin(const QString& UserName) {
    Run("delete user", UserName, [&](TIBSecurityService& service) {
        service.SetUserName(UserName);
        service.DeleteUser();
    });
}
