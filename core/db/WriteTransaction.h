#pragma once
// The one way to hold a write transaction of a connection.
//
//   TWriteTransaction tr(DB);      // starts write transaction 1
//   ... writes ...
//   tr.Commit();                   // the only way to commit
//
// Leaving the scope without Commit (an early return, an exception) rolls the
// transaction back. Rollback() ends it at once and may be called instead.
//
// Nesting: when the transaction is already active as the guard is made, the
// guard joins it. A joined guard never ends the transaction: its Commit and
// Rollback do nothing and its destructor leaves the transaction to the scope
// that started it. An inner step that must abandon the work throws; the outer
// guard then rolls back as the exception leaves its scope.

class TDB;

class TWriteTransaction {
public:
    explicit TWriteTransaction(TDB& DB, int idTR = 1);
    ~TWriteTransaction();
    TWriteTransaction(const TWriteTransaction&) = delete;
    TWriteTransaction& operator=(const TWriteTransaction&) = delete;

    // Commits a transaction this guard started; raises what the commit raises
    // (the transaction is then ended). Nothing for a joined guard.
    void Commit();
    // Rolls back a transaction this guard started, if still open.
    void Rollback();
    // True when this guard started the transaction.
    bool Owner() const { return FOwner; }
    // True while a started transaction is neither committed nor rolled back.
    bool Open() const { return FOpen; }

private:
    TDB& FDB;
    int FIdTR;
    bool FOwner = false;
    bool FOpen = false;
};

// For work that starts and commits a transaction in several steps of its own
// (a sync pass storing in batches): whatever step is left open when the scope
// is left is rolled back, so a pass that does not finish leaves nothing half
// written. A failing rollback is logged, never raised. Release() keeps the
// open transaction for the caller.
class TRollbackOnExit {
public:
    explicit TRollbackOnExit(TDB& DB, int idTR = 1) : FDB(DB), FIdTR(idTR) {}
    ~TRollbackOnExit();
    TRollbackOnExit(const TRollbackOnExit&) = delete;
    TRollbackOnExit& operator=(const TRollbackOnExit&) = delete;
    void Release() { FArmed = false; }

private:
    TDB& FDB;
    int FIdTR;
    bool FArmed = true;
};
