/*
 * Runs one sync job on its own thread and hands its error, hint and progress record to other
 * threads. The constructor copies the connection's settings, so CreateDB can later open a separate
 * connection from them. run() goes through BeginRun, DoSync and EndRun and lets none of their
 * exceptions out. FLock guards the error, hint, secrets and status pointer; it is not recursive,
 * so Masked and GetStatus, which take it themselves, are called with it released.
 */
#include "sync/framework/BaseSynchrThread.h"

#include "core/db/DB.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogScrubber.h"
#include "core/utils/ShellServices.h"

#include <algorithm>
#include <exception>

TBaseSynchrThread::TBaseSynchrThread(qint32 idThread, TDB* DB, bool Scheduled, QObject* Parent)
    : QThread(Parent), FidThread(idThread), FScheduled(Scheduled) {
    if (DB) {
        FDBFileName = DB->DatabaseName();
        FDBParams = DB->DBParams().Lines();
        FDBPassword = DB->Password();
        FDBCryptoAlg = DB->CryptoAlg();
    }
}

TBaseSynchrThread::~TBaseSynchrThread() {
    TStatusPtr status;
    {
        std::lock_guard guard(FLock);
        status = std::move(FStatus);
    }
    if (status) FreeStatus(status);
    wait();
}

QString TBaseSynchrThread::Error() const {
    std::lock_guard guard(FLock);
    return FError;
}

void TBaseSynchrThread::SetError(const QString& Text) {
    if (FTerminated) return;
    const QString masked = Masked(Text);
    std::lock_guard guard(FLock);
    // Tested again under the lock: Terminate raises the flag before it clears FError, so a text
    // stored just ahead of the clear is wiped and a later one is refused here.
    if (!FTerminated) FError = masked;
}

QString TBaseSynchrThread::Hint() const {
    std::lock_guard guard(FLock);
    return FHint;
}

void TBaseSynchrThread::SetHint(const QString& Text) {
    const QString masked = Masked(Text);
    std::lock_guard guard(FLock);
    FHint = masked;
}

void TBaseSynchrThread::SetSecrets(const QStringList& Secrets) {
    std::lock_guard guard(FLock);
    FSecrets.clear();
    // An empty secret would match at every position, and Masked would fill the text with
    // asterisks.
    for (const QString& secret : Secrets)
        if (!secret.isEmpty()) FSecrets << secret;
    // The longer first: a secret may hold another one.
    std::sort(FSecrets.begin(), FSecrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString TBaseSynchrThread::Masked(const QString& Text) const {
    QString result = ScrubLogText(Text);
    std::lock_guard guard(FLock);
    // With secrets "abc" and "abcdef", masking "abc" first would leave "***def".
    for (const QString& secret : FSecrets)
        result.replace(secret, QStringLiteral("***"));
    return result;
}

std::unique_ptr<TDB> TBaseSynchrThread::CreateDB() const {
    std::unique_ptr<TDB> db = NewDB();
    OpenDB(*db);
    return db;
}

std::unique_ptr<TDB> TBaseSynchrThread::NewDB() const {
    auto db = std::make_unique<TDB>();
    db->DBParams().Assign(FDBParams);
    return db;
}

void TBaseSynchrThread::OpenDB(TDB& DB) const {
    DB.Open(FDBFileName);
    DB.SetPassword(FDBPassword, FDBCryptoAlg);
}

TStatusPtr TBaseSynchrThread::GetStatus() {
    std::lock_guard guard(FLock);
    // FKernelID is 0 until run() sets it, so an earlier call gives null; a record once found is
    // kept.
    if (!FStatus && FKernelID != 0) FStatus = FindStatus(FKernelID);
    return FStatus;
}

void TBaseSynchrThread::Terminate() {
    FTerminated = true;
    requestInterruption();
    {
        std::lock_guard guard(FLock);
        FError.clear();
    }
    if (TStatusPtr status = GetStatus()) status->Cancel = true;
}

void TBaseSynchrThread::HandleException() {
    QString message;
    try {
        // Rethrows the exception being handled to learn its type, so this works only inside a
        // catch block.
        throw;
    } catch (const EVexaError& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (message.isEmpty()) message = CurrentExceptionClassName();
    // Logged as the error text is kept: with the profile's secrets masked.
    AddLog(QStringLiteral("Sync run %1 failed: %2").arg(FidThread).arg(Masked(message)));
    // Gets the raw text, as SetError masks it; after Terminate only the log line remains.
    SetError(message);
}

void TBaseSynchrThread::run() {
    FKernelID = StatusThreadID();
    try {
        BeginRun();
        DoSync();
    } catch (...) {
        // Nothing may leave the thread: even a failing handler only logs.
        try {
            HandleException();
        } catch (...) {
            AddLog(QStringLiteral("Sync run %1: the error could not be kept").arg(FidThread));
        }
    }
    try {
        // Reached after a failed DoSync too; its own failure is logged and does not touch FError.
        EndRun();
    } catch (...) {
        LogCurrentException();
    }
    FFinished = true;
    StatusbarText(QString(), StatusThreadID());
    // The run keeps its record after it ended: the status window reads it.
    GetStatus();
}
