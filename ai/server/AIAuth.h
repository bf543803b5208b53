#pragma once
// The authenticator's side of a connect, as the session handler sees it: a
// login check that yields an identity (the open session's AI user) or a
// refusal code.

#include "ai/server/AIConnectorCheck.h"

#include <QString>
#include <memory>

class IAIUserConnection;

class IAIAuthIdentity {
public:
    virtual ~IAIAuthIdentity() = default;
    virtual QString UserName() = 0;
    // True once the AI user changed after this login; safe on any thread.
    virtual bool Revoked() = 0;
};

// The identity of the database's AI user, with its own connection.
class IAIUserIdentity : public IAIAuthIdentity {
public:
    virtual qint32 IdUser() = 0;
    virtual std::shared_ptr<IAIUserConnection> Connection() = 0;
    virtual TAIConnectorCheck Connector() = 0;
    virtual void SetConnector(const TAIConnectorCheck& Check) = 0;
};

struct TAIAuthResult {
    std::shared_ptr<IAIAuthIdentity> Identity;
    QString RefusalCode;
    qint32 UserId = 0;
    // The refusal's own message in place of the code's usual one (which
    // cause of a locked database it is); empty for the usual one.
    QString RefusalMessage;

    static TAIAuthResult Accepted(std::shared_ptr<IAIAuthIdentity> Identity, qint32 UserId) {
        return {std::move(Identity), QString(), UserId};
    }
    static TAIAuthResult Refused(const QString& Code, qint32 UserId, const QString& Message = {}) {
        return {nullptr, Code, UserId, Message};
    }
};

class IAIAuthenticator {
public:
    virtual ~IAIAuthenticator() = default;
    virtual TAIAuthResult Authenticate(const QString& Login, const QString& Password) = 0;
};
