#pragma once
// TAIAuthenticator: checks a connector's login against the database's one
// AI user, opens the AI user's own connection for the session, slows down
// guessing with a growing delay after each failed login, and revokes every
// open session when the AI user changes (an epoch that every identity
// compares with the value it was made at). Runs on the pipe listener
// thread; the change notices arrive from the thread that changed the user.

#include "ai/server/AIAuth.h"
#include "ai/server/AIUserConnection.h"
#include "ai/server/AIUserGrants.h"
#include "ai/server/AIUsers.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class TIBDatabase;

// Counts failed logins in a row and makes the caller wait for them.
class IAIAuthThrottle {
public:
    virtual ~IAIAuthThrottle() = default;
    virtual void Failed() = 0;
    virtual void Succeeded() = 0;
};

class IAIAuthClock {
public:
    virtual ~IAIAuthClock() = default;
    virtual void Pause(quint32 Milliseconds) = 0;
};

class IAIAuthEpoch {
public:
    virtual ~IAIAuthEpoch() = default;
    virtual qint32 Current() = 0;
    virtual void Advance() = 0;
};

// Whether the program's database is open and not waiting for its password
// or login (filled by the listener's state).
class IAIDatabaseState {
public:
    virtual ~IAIDatabaseState() = default;
    virtual bool Unlocked() = 0;
};

// Sleeps in slices of at most 50 ms and ends early once the calling
// thread was asked to stop (the pipe server's Stop).
class TAIAuthSystemClock : public IAIAuthClock {
public:
    static constexpr quint32 SliceMs = 50;
    void Pause(quint32 Milliseconds) override;
};

// The n-th failed login in a row waits n seconds, at most 30; a success
// resets the count. One throttle lives for the whole run of the program,
// so the count survives restarts of the listener.
class TAIAuthThrottle : public IAIAuthThrottle {
public:
    explicit TAIAuthThrottle(std::shared_ptr<IAIAuthClock> Clock = nullptr);
    void Failed() override;
    void Succeeded() override;
    qint32 Failures() const { return FFailures.load(); }
    static quint32 DelayMs(qint32 Failures);

private:
    std::shared_ptr<IAIAuthClock> FClock;
    std::atomic<qint32> FFailures{0};
};

class TAIAuthEpoch : public IAIAuthEpoch {
public:
    qint32 Current() override { return FValue.load(); }
    void Advance() override { FValue.fetch_add(1); }

private:
    std::atomic<qint32> FValue{0};
};

// The session's AI user: its id and name, its own connection and the
// epoch value of its login; revoked once the epoch moved on.
class TAIUserIdentity : public IAIUserIdentity {
public:
    TAIUserIdentity(qint32 AIdUser, QString AUserName, std::shared_ptr<IAIUserConnection> AConnection,
                    std::shared_ptr<IAIAuthEpoch> AEpoch, qint32 AEpochAtLogin);
    QString UserName() override { return FUserName; }
    bool Revoked() override { return FEpoch->Current() != FEpochAtLogin; }
    qint32 IdUser() override { return FIdUser; }
    std::shared_ptr<IAIUserConnection> Connection() override { return FConnection; }
    TAIConnectorCheck Connector() override;
    void SetConnector(const TAIConnectorCheck& Check) override;

private:
    const qint32 FIdUser;
    const QString FUserName;
    const std::shared_ptr<IAIUserConnection> FConnection;
    const std::shared_ptr<IAIAuthEpoch> FEpoch;
    const qint32 FEpochAtLogin;
    std::mutex FLock;
    TAIConnectorCheck FConnector;
};

// Grants nothing and revokes nothing: the store a login check opens can
// never change rights.
class TAINoGrants : public IAIUserGrants {
public:
    void GrantUser(TIBTransaction& Transaction, const QString& UserName) override;
    void RevokeUser(TIBTransaction& Transaction, const QString& UserName) override;
};

class TAIAuthenticator : public IAIAuthenticator, public IAIUserChangeObserver {
public:
    // Raises EArgumentException without the owner's connection, the state
    // or the connector; without a throttle it makes one of its own.
    TAIAuthenticator(TIBDatabase* OwnerDatabase, std::shared_ptr<IAIDatabaseState> State,
                     std::shared_ptr<IAIUserConnector> Connector, std::shared_ptr<IAIAuthThrottle> Throttle = nullptr);

    // Refusals are results ("db_locked", "no_ai_user", "auth_failed" after
    // the delay); a damaged store or a failing connector raises.
    TAIAuthResult Authenticate(const QString& Login, const QString& Password) override;
    // Any change of the AI user ends the sessions opened before it.
    void AIUserChanged(qint32 IdUser, TAIUserChange Change) override;

    const std::shared_ptr<IAIAuthEpoch>& Epoch() const { return FEpoch; }

protected:
    // The server login manager of the owner's database; none for a local file.
    virtual std::shared_ptr<IAIUserFirebirdLogin> FirebirdLogin();

private:
    TAIAuthResult FailedLogin(qint32 UserId);

    TIBDatabase* FDatabase;
    std::shared_ptr<IAIDatabaseState> FState;
    std::shared_ptr<IAIUserConnector> FConnector;
    std::shared_ptr<IAIAuthThrottle> FThrottle;
    std::shared_ptr<IAIAuthEpoch> FEpoch;
};
