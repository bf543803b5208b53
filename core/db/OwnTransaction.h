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

// An own transaction committed in steps on one transaction object (a batch
// loop, a start-and-commit measurement): each Start() begins the next step
// with the parameters given here, so a step costs only the engine's start.
// The caller ends each step (Commit or Rollback on the transaction); a step
// still open when the scope is left rolls back.
class TOwnTransactionSteps {
public:
    TOwnTransactionSteps(TIBTransaction& Transaction, const QStringList& Params) : FTransaction(Transaction) {
        FTransaction.SetDefaultAction(TARollback);
        FTransaction.SetParams(Params);
    }
    ~TOwnTransactionSteps() { FTransaction.EndByDefaultActionForced(); }
    TOwnTransactionSteps(const TOwnTransactionSteps&) = delete;
    TOwnTransactionSteps& operator=(const TOwnTransactionSteps&) = delete;

    void Start() { FTransaction.StartTransaction(); }

private:
    TIBTransaction& FTransaction;
};
