#pragma once
// A transaction object of its own beside a connection's numbered write
// transactions, for work that needs engine parameters of its own (a read
// snapshot, a "nowait" write on a user connection of the AI server).
//
//   auto tr = StartOwnTransaction(*Database, {"read", "read_committed", "rec_version"});
//   ... statements on *tr ...
//   tr->Commit();
//
// Freed while still active (an early return, an exception) it rolls back,
// so no caller pairs a start with a rollback of its own.

#include "core/db/client/IBTransaction.h"

#include <QStringList>

#include <memory>

// Starts Transaction (a member, or one a connection hands out) with Params.
inline void StartOwnTransaction(TIBTransaction& Transaction, const QStringList& Params) {
    Transaction.SetDefaultAction(TARollback);
    Transaction.SetParams(Params);
    Transaction.StartTransaction();
}

inline std::unique_ptr<TIBTransaction> StartOwnTransaction(TIBDatabase& Database, const QStringList& Params) {
    auto transaction = std::make_unique<TIBTransaction>();
    transaction->SetDefaultDatabase(&Database);
    StartOwnTransaction(*transaction, Params);
    return transaction;
}
