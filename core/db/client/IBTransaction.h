#pragma once
// One Firebird transaction over one or more TIBDatabase components: builds
// its parameter block (TPB) from name lines, starts on all its databases at
// once and ends by commit or rollback, plain or retaining. Belongs to the
// thread of its databases.

#include "core/db/client/IBError.h"
#include "core/db/client/IBTimer.h"
#include "core/platform/NotifyEvent.h"
#include "core/platform/StringList.h"

#include <QByteArray>
#include <atomic>
#include <ibase.h>
#include <memory>
#include <vector>

class TIBBase;
class TIBDatabase;

enum TIBTransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };
enum TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };

// Builds the TPB of a list of parameter lines (an empty list gives an empty
// block). Raises the TPB client errors; over-long values raise client error 119.
QByteArray BuildTPB(const QStringList& lines);

class TIBTransaction : public TObject {
public:
    TIBTransaction();
    ~TIBTransaction() override;
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    bool Active() const { return InTransaction(); }
    void SetActive(bool value);
    bool AllowAutoStart() const { return FAllowAutoStart; }
    void SetAllowAutoStart(bool value) { FAllowAutoStart = value; }
    TIBDatabase* DefaultDatabase() const { return FDefaultDatabase; }
    void SetDefaultDatabase(TIBDatabase* value);
    int IdleTimer() const;
    void SetIdleTimer(int milliseconds);
    TIBTransactionAction DefaultAction() const { return FDefaultAction; }
    void SetDefaultAction(TIBTransactionAction value);
    TStringList& Params() { return FTRParams; }
    void SetParams(const QStringList& lines) { FTRParams.Assign(lines); }
    TAutoStopAction AutoStopAction() const { return FAutoStopAction; }
    void SetAutoStopAction(TAutoStopAction value) { FAutoStopAction = value; }
    TNotifyEvent OnIdleTimer;

    TIBDatabase* Databases(int index) const;
    int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
    TIBBase* SQLObjects(int index) const;
    int SQLObjectCount() const { return static_cast<int>(FSQLObjects.size()); }
    isc_tr_handle Handle() const { return FHandle; }
    isc_tr_handle* HandleAddress() { return &FHandle; }
    bool InTransaction() const { return FHandle != 0; }
    const QByteArray& TPB() const { return FTPB; }
    int TPBLength() const { return static_cast<int>(FTPB.size()); }
    int TransactionID();

    void StartTransaction();
    // How many commits (plain or retaining) every transaction of this
    // process has ended with so far, counted once the engine answered: a
    // reader that sees the same count before and after its reads knows that
    // nothing this process wrote became visible meanwhile.
    static quint64 CommitCount() { return FCommitCount.load(std::memory_order_acquire); }
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError, TStatusVector& StatusVector);
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError) { return Call(ErrCode, RaiseError, FStatusVector); }
    TStatusVector& StatusVector() { return FStatusVector; }
    void CheckInTransaction();
    void CheckNotInTransaction();
    void CheckDatabasesInList();
    int AddDatabase(TIBDatabase* db);
    int FindDatabase(TIBDatabase* db) const;
    TIBDatabase* FindDefaultDatabase() const;
    void RemoveDatabase(TIBDatabase* db);
    void RemoveDatabases();
    void AutoStartTransaction();
    void CheckAutoStop();
    void StartSavepoint(const QByteArray& Name);
    void ReleaseSavepoint(const QByteArray& Name);
    void RollbackSavepoint(const QByteArray& Name);

    // Ends an active transaction by its default action without raising.
    void EndByDefaultActionForced();
    // Called by the database before it closes its attachment.
    void BeforeDatabaseDisconnect(TIBDatabase* db);

    // Set by a statement of this transaction that failed; cleared by the
    // next start. A transaction left open with it set holds the work of an
    // operation that did not finish.
    bool StatementFailed() const { return FStatementFailed; }
    void SetStatementFailed() { FStatementFailed = true; }

    // Statement links; kept by TIBBase.
    int AddSQLObject(TIBBase* link);
    void RemoveSQLObject(TIBBase* link);

private:
    static std::atomic<quint64> FCommitCount;
    void FinishTransaction(TIBTransactionAction Action, bool Force);
    void TimeoutTransaction();
    TIBDatabase* CallDatabase() const;

    bool FCanTimeout = true;
    std::vector<TIBDatabase*> FDatabases;
    std::vector<TIBBase*> FSQLObjects;
    TIBDatabase* FDefaultDatabase = nullptr;
    isc_tr_handle FHandle = 0;
    QByteArray FTPB;
    TIBTimer FTimer{[this] { TimeoutTransaction(); }};
    TIBTransactionAction FDefaultAction = TACommit;
    TStringList FTRParams;
    bool FTRParamsChanged = true;
    bool FAutoStarted = false;
    TAutoStopAction FAutoStopAction = saNone;
    bool FAllowAutoStart = true;
    bool FStatementFailed = false;
    int FTransactionID = 0;
    TStatusVector FStatusVector{};
};
