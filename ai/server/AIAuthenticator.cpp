/*
 * Turns a login and password into an identity that holds an open connection, or into a refusal
 * code. Authenticate notes the epoch, asks the database state, lets the store judge the password
 * and has the connector open the connection. Wrong passwords leave through FailedLogin, which
 * makes the calling thread wait before it answers, and a success clears that count. The epoch
 * object is shared with each identity handed out, so one Advance reaches them all without a list
 * of sessions.
 */
#include "ai/server/AIAuthenticator.h"

#include "ai/server/AIFirebirdLogin.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/ArgumentException.h"
#include "core/db/client/IBError.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

// The engine's code for a login it does not accept.
constexpr int AILoginRefusedCode = 335544472;

} // namespace

// The rest is worked out anew from the elapsed time, so slices that oversleep do not add up: 120
// ms becomes sleeps of about 50, 50 and at most 20.
void TAIAuthSystemClock::Pause(quint32 Milliseconds) {
    QElapsedTimer watch;
    watch.start();
    for (;;) {
        if (AICurrentThreadStopping()) return;
        // Signed, so a sleep that overshoots gives a negative rest and ends the loop instead of
        // wrapping to a huge wait.
        const qint64 left = qint64(Milliseconds) - watch.elapsed();
        if (left <= 0) return;
        QThread::msleep(quint64(std::min<qint64>(left, SliceMs)));
    }
}

TAIAuthThrottle::TAIAuthThrottle(std::shared_ptr<IAIAuthClock> Clock) : FClock(std::move(Clock)) {
    if (!FClock) FClock = std::make_shared<TAIAuthSystemClock>();
}

quint32 TAIAuthThrottle::DelayMs(qint32 Failures) {
    if (Failures <= 0) return 0;
    // Capped before the multiplication, so a large count cannot overflow: 3 failures give 3000, 45
    // give 30000.
    return quint32(std::min(Failures, 30)) * 1000;
}

void TAIAuthThrottle::Failed() {
    // fetch_add returns the old value, hence the + 1: the first failure waits 1000 ms, not 0.
    const qint32 failures = FFailures.fetch_add(1) + 1;
    FClock->Pause(DelayMs(failures));
}

void TAIAuthThrottle::Succeeded() {
    FFailures.store(0);
}

TAIUserIdentity::TAIUserIdentity(qint32 AIdUser, QString AUserName, std::shared_ptr<IAIUserConnection> AConnection,
                                 std::shared_ptr<IAIAuthEpoch> AEpoch, qint32 AEpochAtLogin)
    : FIdUser(AIdUser), FUserName(std::move(AUserName)), FConnection(std::move(AConnection)),
      FEpoch(std::move(AEpoch)), FEpochAtLogin(AEpochAtLogin) {}

TAIConnectorCheck TAIUserIdentity::Connector() {
    // The lock covers the copy of the strings inside; returning by value leaves the caller nothing
    // that a later SetConnector could change.
    std::lock_guard lock(FLock);
    return FConnector;
}

void TAIUserIdentity::SetConnector(const TAIConnectorCheck& Check) {
    std::lock_guard lock(FLock);
    FConnector = Check;
}

void TAINoGrants::GrantUser(TIBTransaction&, const QString&) {
    throw EAIUserError(QStringLiteral("The authenticator does not grant rights."));
}

void TAINoGrants::RevokeUser(TIBTransaction&, const QString&) {
    throw EAIUserError(QStringLiteral("The authenticator does not revoke rights."));
}

TAIAuthenticator::TAIAuthenticator(TIBDatabase* OwnerDatabase, std::shared_ptr<IAIDatabaseState> State,
                                   std::shared_ptr<IAIUserConnector> Connector,
                                   std::shared_ptr<IAIAuthThrottle> Throttle)
    : FDatabase(OwnerDatabase), FState(std::move(State)), FConnector(std::move(Connector)),
      FThrottle(std::move(Throttle)), FEpoch(std::make_shared<TAIAuthEpoch>()) {
    // Tests the members, since the parameters have been moved from. The database is a plain
    // pointer that is not owned here and must outlive this object.
    if (!FDatabase || !FState || !FConnector)
        throw EArgumentException(QStringLiteral(
            "TAIAuthenticator needs the owner connection, the database state and the AI user connector."));
    if (!FThrottle) FThrottle = std::make_shared<TAIAuthThrottle>();
}

std::shared_ptr<IAIUserFirebirdLogin> TAIAuthenticator::FirebirdLogin() {
    return AIFirebirdLoginFor(FDatabase);
}

void TAIAuthenticator::AIUserChanged(qint32, TAIUserChange) {
    // The id and the kind of change do not matter. A login still running is caught too, because
    // Authenticate compares the epoch again at its end.
    FEpoch->Advance();
}

TAIAuthResult TAIAuthenticator::FailedLogin(qint32 UserId) {
    FThrottle->Failed();
    return TAIAuthResult::Refused(QStringLiteral("auth_failed"), UserId);
}

TAIAuthResult TAIAuthenticator::Authenticate(const QString& Login, const QString& Password) {
    // Must come first: read any later, it would hide a change made while the password was being
    // checked.
    const qint32 start = FEpoch->Current();
    if (!FState->Unlocked()) return TAIAuthResult::Refused(QStringLiteral("db_locked"), 0);

    qint32 id = 0;
    QString name;
    std::shared_ptr<IAIUserConnection> connection;
    bool refused = false;
    {
        TAIUsers store(FDatabase, std::make_shared<TAINoGrants>(), FirebirdLogin());
        // The id a refusal reports: the AI user's when the login names it.
        const auto namedId = [&] {
            TAIUserInfo found;
            return store.Find(found) && found.Name == Login ? found.IdUser : 0;
        };
        TAIUserInfo info;
        switch (store.CheckPassword(Login, Password, info)) {
        // Returns at once, as the locked case does: no password was judged, so the throttle does
        // not count it.
        case apcNoAIUser:
            return TAIAuthResult::Refused(QStringLiteral("no_ai_user"), 0);
        case apcRejected:
            id = namedId();
            refused = true;
            break;
        case apcAccepted:
            id = info.IdUser;
            name = info.Name;
            connection = FConnector->Open(name, QString());
            break;
        case apcVerifyByConnect: {
            // The server proves the password: connect with it as the login.
            TAIUserInfo found;
            // A missing, differently named or inactive user is refused before any connection is
            // tried. An inactive one still reports its id when the name matches exactly.
            if (!store.Find(found) || found.Name != Login || !found.Active) {
                id = found.Name == Login ? found.IdUser : 0;
                refused = true;
                break;
            }
            id = found.IdUser;
            name = found.Name;
            try {
                connection = FConnector->Open(name, Password);
            } catch (const EAIConnectRefused&) {
                refused = true;
            } catch (const EIBError& e) {
                // Other engine errors go on to the caller, so a server that is down is not counted
                // as a wrong password.
                if (e.IBErrorCode() != AILoginRefusedCode) throw;
                refused = true;
            }
            break;
        }
        }
    }
    // The store's block has ended, so the store is not held through a wait of up to 30 seconds.
    if (refused) return FailedLogin(id);
    if (!connection) throw EAIUserError(QStringLiteral("The AI user connector opened no connection."));
    // The AI user changed while the login ran: its rights may be others now.
    if (FEpoch->Current() != start) {
        // Let go before FailedLogin, so this reference does not keep the connection through the
        // delay.
        connection.reset();
        return FailedLogin(id);
    }
    FThrottle->Succeeded();
    // The identity gets the value from the start, not the current one. If start is 4 and a change
    // makes it 5 just after the comparison, the identity is already revoked when it is made.
    return TAIAuthResult::Accepted(std::make_shared<TAIUserIdentity>(id, name, std::move(connection), FEpoch, start),
                                   id);
}
