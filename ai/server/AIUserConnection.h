#pragma once
// The AI user's own database connection, opened for one session under the
// AI user's login so that the database's rights decide what its tool calls
// may touch, and the connector that opens it (filled by the AI host).

#include "core/platform/VexaError.h"

#include <QString>
#include <memory>
#include <vector>

class TDB;
class TIBTransaction;

class IAIUserConnection {
public:
    virtual ~IAIUserConnection() = default;
    // The connection's database object; lives as long as the connection.
    virtual TDB* Database() = 0;
};

// The tool calls' transactions on the AI user's connection. The object
// behind an IAIUserConnection offers these as well (reached by a cast).
class IAIUserTransactions {
public:
    virtual ~IAIUserTransactions() = default;
    virtual void BeginCall(qint32 IdUser) = 0;
    virtual void EndCall() = 0;
    virtual TIBTransaction* ReadTransaction() = 0;
    virtual TIBTransaction* WriteTransaction() = 0;
    virtual std::vector<qint64> CreatedIDs() = 0;
};

// A connector's way of saying that the server refused the login.
class EAIConnectRefused : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class IAIUserConnector {
public:
    virtual ~IAIUserConnector() = default;
    // A new connection as the AI user; an empty password asks for one that
    // needs none (a local file). A refused login raises EAIConnectRefused or
    // the client's error with the engine's code 335544472; any other failure
    // raises something else.
    virtual std::shared_ptr<IAIUserConnection> Open(const QString& UserName, const QString& Password) = 0;
};
