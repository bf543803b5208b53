#include "core/db/WriteTransaction.h"

#include "core/db/DB.h"

TWriteTransaction::TWriteTransaction(TDB& DB, int idTR) : FDB(DB), FIdTR(idTR) {
    if (FDB.InTransaction(FIdTR)) return;
    FDB.StartTransaction(FIdTR);
    FOwner = true;
    FOpen = true;
}

TWriteTransaction::~TWriteTransaction() {
    if (!FOpen) return;
    try {
        Rollback();
    } catch (...) {
        // A rollback that fails on the way out (a lost connection) leaves
        // nothing to undo: the server has ended the transaction.
    }
}

void TWriteTransaction::Commit() {
    if (!FOpen) return;
    FOpen = false;
    FDB.CommitTransaction(FIdTR);
}

void TWriteTransaction::Rollback() {
    if (!FOpen) return;
    FOpen = false;
    if (FDB.InTransaction(FIdTR)) FDB.RollbackTransaction(FIdTR);
}
