/*
 * Runs one transaction handle from start to end across the databases in its list. StartTransaction
 * turns the parameter lines into a block and opens the handle on all databases together; commits
 * and rollbacks go through FinishTransaction, which calls the linked statement objects around a
 * plain ending. Engine status codes pass through Call, which also marks the transaction as
 * recently used for the idle timer. A nonzero FHandle is the only sign of an active transaction,
 * so paths that give up on the engine clear it themselves.
 */
#include "core/db/client/IBTransaction.h"

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBBase.h"
#include "core/db/client/IBDatabase.h"
#include "core/platform/AnsiCodePage.h"

#include <algorithm>

namespace {
// The order is part of the data: a name's code is its index plus 1. The fifteenth entry,
// read_committed, has index 14 and gives code 15, so inserting or sorting entries would change the
// codes written to the block.
const char* const TPBNames[] = {
    "consistency",      "concurrency",  "shared",         "protected",  "exclusive",   "wait",
    "nowait",           "read",         "write",          "lock_read",  "lock_write",  "verb_time",
    "commit_time",      "ignore_limbo", "read_committed", "autocommit", "rec_version", "no_rec_version",
    "restart_requests", "no_auto_undo", "no_savepoint",
};
constexpr int TPBNameCount = static_cast<int>(std::size(TPBNames));

// The one published layout of a transaction existence block.
struct TIBTEB {
    isc_db_handle* Database;
    ISC_LONG TPBLength;
    const char* TPB;
};
} // namespace

// The version byte goes in before the lines are read, so a list of blank lines gives a one-byte
// block while an empty list gives none. The lines read_committed and isc_tpb_nowait give the
// version byte, 15 and 7.
QByteArray BuildTPB(const QStringList& lines) {
    QByteArray tpb;
    if (lines.isEmpty()) return tpb;
    tpb.append(char(isc_tpb_version3));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        // Blanks are trimmed only to test for an empty line. A name with a blank before it, or
        // between it and the equals sign, matches no entry and is refused. Lower-casing comes
        // before the prefix test, so the prefix is accepted in either case.
        const qsizetype eq = line.indexOf(u'=');
        QString name = (eq >= 0 ? line.left(eq) : line).toLower();
        const QByteArray value = eq >= 0 ? ToAnsi(line.mid(eq + 1)) : QByteArray();
        if (name.startsWith(QLatin1String("isc_tpb_"))) name = name.mid(8);
        int code = 0;
        for (int i = 0; i < TPBNameCount; ++i)
            if (name == QLatin1String(TPBNames[i])) {
                code = i + 1;
                break;
            }
        switch (code) {
        case 0:
            RaiseClientError(ibxeTPBConstantUnknownEx, {eq >= 0 ? line.left(eq) : QString()});
        case isc_tpb_verb_time:
        case isc_tpb_commit_time:
        case isc_tpb_autocommit:
            RaiseClientError(ibxeTPBConstantNotSupported, {name});
        case isc_tpb_lock_read:
        case isc_tpb_lock_write:
            // One length byte: a longer table name would corrupt the block.
            if (value.size() > MaxTextValue)
                RaiseClientError(ibxeStringTooLarge, {value.size(), MaxTextValue});
            // A table lock is written as code, length byte and name: lock_write=JOBS gives 11, 4
            // and the four bytes of JOBS. The name keeps its case, as only the part before the
            // equals sign is lower-cased.
            tpb.append(char(code));
            tpb.append(char(value.size()));
            tpb.append(value);
            break;
        // These options are a single byte, and a value given with one is dropped: wait=5 adds only
        // the byte 6.
        default:
            tpb.append(char(code));
            break;
        }
    }
    if (tpb.size() > MaxParameterBlock) RaiseClientError(ibxeStringTooLarge, {tpb.size(), MaxParameterBlock});
    return tpb;
}

TIBTransaction::TIBTransaction() {
    FTRParams.OnChanging = [this] {
        if (InTransaction()) RaiseClientError(ibxeInTransaction);
    };
    // StartTransaction rebuilds the block only when this flag is set; otherwise it sends the bytes
    // of the previous start again.
    FTRParams.OnChange = [this] { FTRParamsChanged = true; };
}

TIBTransaction::~TIBTransaction() {
    // The transaction must end first, while its databases and statement links are still listed:
    // FinishTransaction takes the client library from a database and calls the links.
    EndByDefaultActionForced();
    // Walks backwards and tests the index again on each turn, because DoTransactionFree may unlink
    // objects and shorten the list under the loop.
    for (auto i = FSQLObjects.size(); i-- > 0;) {
        if (i < FSQLObjects.size()) FSQLObjects[i]->DoTransactionFree();
    }
    RemoveDatabases();
    FTRParams.OnChanging = nullptr;
    FTRParams.OnChange = nullptr;
}

void TIBTransaction::SetActive(bool value) {
    if (value && !InTransaction())
        StartTransaction();
    else if (!value && InTransaction())
        Rollback();
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* value) {
    if (FDefaultDatabase && FDefaultDatabase != value) {
        TIBDatabase* old = FDefaultDatabase;
        // Cleared before the old database is told, so a call back into this object finds no
        // default left to undo. RemoveDatabase then returns early if the link has already gone.
        FDefaultDatabase = nullptr;
        old->RemoveTransaction(this);
        RemoveDatabase(old);
    }
    if (value && value != FDefaultDatabase) {
        value->AddTransaction(this);
        AddDatabase(value);
        // Loops over a copy, since SetDatabase may change the links. Objects that already have a
        // database keep it.
        for (TIBBase* link : std::vector<TIBBase*>(FSQLObjects))
            if (!link->Database()) link->SetDatabase(value);
    }
    FDefaultDatabase = value;
}

int TIBTransaction::IdleTimer() const {
    return FTimer.Interval();
}

void TIBTransaction::SetIdleTimer(int milliseconds) {
    FTimer.SetInterval(milliseconds);
}

void TIBTransaction::SetDefaultAction(TIBTransactionAction value) {
    if (value == TARollbackRetaining) {
        // The version can only be tested when a database with a loaded library is linked; without
        // one the action is stored as given.
        TIBDatabase* db = CallDatabase();
        if (db && db->GDSLibrary() && db->GDSLibrary()->GetIBClientVersion() < ClientVersion(6, 0))
            RaiseClientError(ibxeIB60feature, {QStringLiteral("isc_rollback_retaining")});
    }
    FDefaultAction = value;
}

TIBDatabase* TIBTransaction::Databases(int index) const {
    if (index < 0 || index >= DatabaseCount()) RaiseListIndexError(index, DatabaseCount());
    return FDatabases[index];
}

TIBBase* TIBTransaction::SQLObjects(int index) const {
    if (index < 0 || index >= SQLObjectCount()) RaiseListIndexError(index, SQLObjectCount());
    return FSQLObjects[index];
}

// Gives null only when there is neither a default database nor a listed one.
TIBDatabase* TIBTransaction::CallDatabase() const {
    if (FDefaultDatabase) return FDefaultDatabase;
    return FDatabases.empty() ? nullptr : FDatabases.front();
}

ISC_STATUS TIBTransaction::Call(ISC_STATUS ErrCode, bool RaiseError, TStatusVector& StatusVector) {
    // A call counts as use: with the flags cleared here, the next idle tick only sets this
    // transaction's flag again and does not end it.
    for (TIBDatabase* db : FDatabases)
        db->ClearCanTimeout();
    FCanTimeout = false;
    TIBDatabase* db = CallDatabase();
    // With no database to interpret the code, a positive one raises the missing database error if
    // raising was asked for; otherwise the code goes back unchanged.
    if (!db) {
        if (RaiseError && ErrCode > 0) RaiseClientError(ibxeNoDatabasesInTransaction);
        return ErrCode;
    }
    return db->Call(ErrCode, RaiseError, StatusVector);
}

void TIBTransaction::CheckInTransaction() {
    if (!InTransaction()) RaiseClientError(ibxeNotInTransaction);
}

void TIBTransaction::CheckNotInTransaction() {
    if (InTransaction()) RaiseClientError(ibxeInTransaction);
}

void TIBTransaction::CheckDatabasesInList() {
    if (FDatabases.empty()) RaiseClientError(ibxeNoDatabasesInTransaction);
}

int TIBTransaction::AddDatabase(TIBDatabase* db) {
    const int i = FindDatabase(db);
    if (i >= 0) return i;
    // Listed before the database is told, so a call back into AddDatabase finds the entry and ends
    // there instead of recursing. Adding a database twice returns its first position.
    FDatabases.push_back(db);
    db->AddTransaction(this);
    return DatabaseCount() - 1;
}

int TIBTransaction::FindDatabase(TIBDatabase* db) const {
    return IndexOfLink(FDatabases, db);
}

// Unlike CallDatabase, the fallback is not the first database but one that names this transaction
// as its own default.
TIBDatabase* TIBTransaction::FindDefaultDatabase() const {
    if (FDefaultDatabase) return FDefaultDatabase;
    for (TIBDatabase* db : FDatabases)
        if (db->DefaultTransaction() == this) return db;
    return nullptr;
}

void TIBTransaction::RemoveDatabase(TIBDatabase* db) {
    const int i = FindDatabase(db);
    if (i < 0) {
        if (FDefaultDatabase == db) FDefaultDatabase = nullptr;
        return;
    }
    // The last database may not leave under an open transaction, as ending it needs that
    // database's library. With others still listed the transaction stays open.
    if (InTransaction() && FDatabases.size() == 1) EndByDefaultActionForced();
    FDatabases.erase(FDatabases.begin() + i);
    // The entry is already erased, so a call back into RemoveDatabase takes the early return
    // above.
    if (db->FindTransaction(this) >= 0) db->RemoveTransaction(this);
    if (FDefaultDatabase == db) FDefaultDatabase = nullptr;
}

void TIBTransaction::RemoveDatabases() {
    while (!FDatabases.empty())
        RemoveDatabase(FDatabases.back());
}

int TIBTransaction::AddSQLObject(TIBBase* link) {
    return AddLink(FSQLObjects, link);
}

void TIBTransaction::RemoveSQLObject(TIBBase* link) {
    RemoveLink(FSQLObjects, link);
}

void TIBTransaction::StartTransaction() {
    CheckNotInTransaction();
    CheckDatabasesInList();
    for (TIBDatabase* db : FDatabases)
        if (!db->Connected()) RaiseClientError(ibxeDatabaseClosed);
    if (FTRParamsChanged) {
        // Built aside: a refused parameter leaves the previous block and the
        // changed flag, so the next start builds from the list again.
        QByteArray tpb = BuildTPB(FTRParams.Lines());
        FTRParamsChanged = false;
        FTPB = std::move(tpb);
    }
    std::vector<TIBTEB> blocks;
    blocks.reserve(FDatabases.size());
    // One entry for each database, all pointing at the same FTPB bytes. FTPB must therefore stay
    // unchanged until the start call returns.
    for (TIBDatabase* db : FDatabases)
        blocks.push_back({db->HandleAddress(), static_cast<ISC_LONG>(FTPB.size()),
                          FTPB.isEmpty() ? nullptr : FTPB.constData()});
    IGDSLibrary* lib = FDatabases.front()->GDSLibrary();
    const ISC_STATUS r = lib->isc_start_multiple(FStatusVector.data(), &FHandle,
                                                 static_cast<short>(blocks.size()), blocks.data());
    if (r > 0) {
        // Cleared before Call raises, so the object counts as inactive and can be started again.
        FHandle = 0;
        Call(r, true);
    }
    FStatementFailed = false;
}

std::atomic<quint64> TIBTransaction::FCommitCount{0};

void TIBTransaction::Commit() {
    FinishTransaction(TACommit, false);
}
void TIBTransaction::Rollback() {
    FinishTransaction(TARollback, false);
}
void TIBTransaction::CommitRetaining() {
    FinishTransaction(TACommitRetaining, false);
}
void TIBTransaction::RollbackRetaining() {
    FinishTransaction(TARollbackRetaining, false);
}

// A plain commit or rollback calls the links, ends the handle in the engine, then calls the links
// again. The retaining actions only make the engine call, because the handle stays open. With
// Force, a failing engine call or link does not stop the ending, and the handle is cleared
// whatever the engine answered.
void TIBTransaction::FinishTransaction(TIBTransactionAction Action, bool Force) {
    CheckInTransaction();
    TIBDatabase* db = CallDatabase();
    IGDSLibrary* lib = db->GDSLibrary();
    if (Action == TACommit || Action == TARollback) {
        {
            const TAutoStopAction saved = FAutoStopAction;
            // Switched off while the links react: a link that reaches CheckAutoStop from its
            // callback would otherwise end the transaction inside this method. The saved value is
            // restored on both ways out.
            FAutoStopAction = saNone;
            try {
                for (TIBBase* link : std::vector<TIBBase*>(FSQLObjects))
                    link->DoBeforeTransactionEnd();
            } catch (...) {
                FAutoStopAction = saved;
                // A plain ending stops here before the engine is called. A forced one goes on,
                // though the links after the one that raised have not been called.
                if (!Force) throw;
            }
            FAutoStopAction = saved;
        }
        // Tested again because a link's callback may itself have ended the transaction.
        if (InTransaction()) {
            ISC_STATUS r = Action == TACommit ? lib->isc_commit_transaction(FStatusVector.data(), &FHandle)
                                              : lib->isc_rollback_transaction(FStatusVector.data(), &FHandle);
            // Counted even when the commit failed: a count that moves for
            // nothing only costs a reader a fresh look.
            if (Action == TACommit) FCommitCount.fetch_add(1, std::memory_order_release);
            // The first pass does not raise, so that a forced ending can still try a rollback and
            // a plain one can handle a lost connection before the error leaves.
            r = Call(r, false);
            bool endedMeanwhile = false;
            if (Force) {
                // A forced commit that fails is followed by a rollback whose own result is
                // ignored.
                if (r > 0) Call(lib->isc_rollback_transaction(FStatusVector.data(), &FHandle), false);
                FHandle = 0;
            } else if (r > 0) {
                try {
                    Call(r, true);
                } catch (const EIBError& e) {
                    // On a network error the attachment is of no more use, so the database is
                    // closed by force before the caller sees the exception.
                    if (e.SQLCode() == -902 && e.IBErrorCode() == isc_network_error_code) db->ForceClose();
                    throw;
                }
                // A lost connection handled inside Call closed the database by
                // force, which ended this transaction and told the links already.
                endedMeanwhile = !InTransaction();
            }
            // Uses a copy, because callbacks may unlink objects. Under Force an exception is
            // swallowed link by link so that the others are still told; otherwise the first one
            // ends the loop.
            for (TIBBase* link :
                 std::vector<TIBBase*>(endedMeanwhile ? std::vector<TIBBase*>() : FSQLObjects)) {
                if (Force) {
                    try {
                        link->DoAfterTransactionEnd();
                    } catch (...) {
                    }
                } else {
                    link->DoAfterTransactionEnd();
                }
            }
        }
        // The cached number belongs to the transaction that ended; 0 makes TransactionID ask
        // again.
        FTransactionID = 0;
    } else if (Action == TARollbackRetaining) {
        Call(lib->isc_rollback_retaining(FStatusVector.data(), &FHandle), true);
    } else {
        const ISC_STATUS r = lib->isc_commit_retaining(FStatusVector.data(), &FHandle);
        FCommitCount.fetch_add(1, std::memory_order_release);
        Call(r, true);
    }
    // After a retaining action the handle is still open, so the mark stays and CheckAutoStop can
    // act on the same transaction later.
    if (!InTransaction()) FAutoStarted = false;
}

void TIBTransaction::EndByDefaultActionForced() {
    if (!InTransaction()) return;
    // A retaining default is reduced to its plain form, since retaining would leave the handle
    // open: TACommitRetaining commits here and TARollbackRetaining rolls back.
    const bool commit = FDefaultAction == TACommit || FDefaultAction == TACommitRetaining;
    try {
        FinishTransaction(commit ? TACommit : TARollback, true);
    } catch (...) {
        // A forced end never raises; the handle is cleared whatever happened.
        FHandle = 0;
    }
}

void TIBTransaction::BeforeDatabaseDisconnect(TIBDatabase*) {
    EndByDefaultActionForced();
}

void TIBTransaction::AutoStartTransaction() {
    if (!FAllowAutoStart) return;
    StartTransaction();
    // Set only after a successful start. A transaction begun by calling StartTransaction directly
    // lacks the mark, and CheckAutoStop leaves it alone.
    FAutoStarted = true;
}

void TIBTransaction::CheckAutoStop() {
    if (FAutoStopAction == saNone || !InTransaction() || !FAutoStarted) return;
    switch (FAutoStopAction) {
    case saRollback:
        FinishTransaction(TARollback, false);
        break;
    case saCommit:
        FinishTransaction(TACommit, false);
        break;
    case saRollbackRetaining:
        FinishTransaction(TARollbackRetaining, false);
        break;
    case saCommitRetaining:
        FinishTransaction(TACommitRetaining, false);
        break;
    case saNone:
        break;
    }
}

int TIBTransaction::TransactionID() {
    CheckInTransaction();
    if (FTransactionID == 0) {
        const char item = isc_info_tra_id;
        char answer[32] = {};
        IGDSLibrary* lib = CallDatabase()->GDSLibrary();
        const ISC_STATUS r =
            lib->isc_transaction_info(FStatusVector.data(), &FHandle, 1, &item, sizeof answer, answer);
        if (Call(r, true) > 0) return 0;
        // The length comes from the answer: a value that would run past the
        // buffer reads as no id.
        const int length = static_cast<quint8>(answer[1]) | (static_cast<quint8>(answer[2]) << 8);
        if (length <= 0 || length > 4 || 3 + length > int(sizeof answer)) return 0;
        FTransactionID = lib->isc_vax_integer(answer + 3, static_cast<short>(length));
    }
    return FTransactionID;
}

// In the three savepoint methods Call is told not to raise and its result is not returned; a
// caller that needs the outcome looks at StatusVector().
void TIBTransaction::StartSavepoint(const QByteArray& Name) {
    CheckInTransaction();
    Call(CallDatabase()->GDSLibrary()->isc_start_savepoint(FStatusVector.data(), &FHandle, Name.constData()),
         false);
}

void TIBTransaction::ReleaseSavepoint(const QByteArray& Name) {
    CheckInTransaction();
    Call(
        CallDatabase()->GDSLibrary()->isc_release_savepoint(FStatusVector.data(), &FHandle, Name.constData()),
        false);
}

void TIBTransaction::RollbackSavepoint(const QByteArray& Name) {
    CheckInTransaction();
    Call(CallDatabase()->GDSLibrary()->isc_rollback_savepoint(FStatusVector.data(), &FHandle,
                                                              Name.constData(), 0),
         false);
}

// Ending takes a tick that finds the flag still set. With a 1000 ms interval and a last Call at
// 300 ms, the tick at 1000 sets the flag and the one at 2000 ends the transaction.
void TIBTransaction::TimeoutTransaction() {
    if (!InTransaction()) return;
    if (FCanTimeout) {
        EndByDefaultActionForced();
        // Ending the transaction went through Call, which cleared the flag. The handler runs last,
        // when the transaction is already over.
        FCanTimeout = true;
        if (OnIdleTimer) OnIdleTimer(this);
    } else {
        FCanTimeout = true;
    }
}
