#pragma once
// Runs a write step in write transaction 1: inside the caller's when
// InTransaction, else in one started here and committed, or rolled back when
// the step fails (the error goes on to the caller). The guard it uses,
// TWriteTransaction (core/db/WriteTransaction.h), is the one for every other
// transaction too.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"

template <class F> void InWriteTransaction(TDB& DB, bool InTransaction, F&& Step) {
    if (InTransaction) {
        Step();
        return;
    }
    TWriteTransaction tr(DB);
    Step();
    tr.Commit();
}
