#pragma once
// Runs a write step in write transaction 1: the caller's when InTransaction,
// else one started here and committed, or rolled back when the step fails
// (the error goes on to the caller).

#include "core/db/DB.h"

template <class F> void InWriteTransaction(TDB& DB, bool InTransaction, F&& Step) {
    if (!InTransaction) DB.StartTransaction(1);
    try {
        Step();
        if (!InTransaction) DB.CommitTransaction(1);
    } catch (...) {
        if (!InTransaction && DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
}
