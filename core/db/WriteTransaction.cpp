#include "core/db/WriteTransaction.h"

#include "core/db/DB.h"
#include "core/settings/ActionLog.h"

#include <exception>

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
    } catch (const std::exception& e) {
        // A rollback that fails on the way out (a lost connection) leaves
        // nothing to undo: the server has ended the transaction, and the
        // next start of this transaction rolls back whatever is left.
        AddLog(QStringLiteral("Rollback on leaving a write transaction failed: ") +
               QString::fromUtf8(e.what()));
    } catch (...) {
        AddLog(QStringLiteral("Rollback on leaving a write transaction failed"));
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

TRollbackOnExit::~TRollbackOnExit() {
    if (!FArmed) return;
    try {
        if (FDB.InTransaction(FIdTR)) FDB.RollbackTransaction(FIdTR);
    } catch (...) {
        LogCurrentException();
    }
}
