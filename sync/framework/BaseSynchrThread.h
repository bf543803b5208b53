#pragma once
// A background run with a database connection of its own: the base of every
// sync profile run and of the workers built like one. It copies what it
// needs of the connection it was made from, keeps its error text and its
// progress record, and is owned by the list of runs (it is not freed when
// its thread ends).

#include "core/db/ColumnCrypto.h"
#include "core/utils/Status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

class TDB;

class TBaseSynchrThread : public QThread {
public:
    // Copies DB's name, parameter text, data password and cipher (nothing
    // with no DB). The thread starts with Start(), once the object is whole.
    TBaseSynchrThread(qint32 idThread, TDB* DB, bool Scheduled, QObject* Parent = nullptr);
    ~TBaseSynchrThread() override;

    void Start() { start(); }

    qint32 idThread() const { return FidThread; }
    QString Error() const;
    // Refused once the run was terminated: a stopped run has no error.
    void SetError(const QString& Text);
    bool Finished() const { return FFinished; }
    bool Wait() const { return FWait; }
    QString Hint() const;
    void SetHint(const QString& Text);
    bool Scheduled() const { return FScheduled; }
    bool Terminated() const { return FTerminated; }
    // The run's progress record; null while the run has not made one.
    TStatusPtr Status() { return GetStatus(); }

    // A new connection like the one the run was made from; the caller owns it.
    std::unique_ptr<TDB> CreateDB() const;
    // The connection CreateDB gives, made but not yet opened: lists can be
    // made on it while other threads open theirs; OpenDB opens it.
    std::unique_ptr<TDB> NewDB() const;
    void OpenDB(TDB& DB) const;

    virtual TStatusPtr GetStatus();
    // Marks the run terminated, clears its error and sets Cancel of its
    // progress record; the run stops at its next check.
    virtual void Terminate();

    // Texts that must never reach the error text or the hint (the loaded
    // profile's password and tokens); they are masked there.
    void SetSecrets(const QStringList& Secrets);

protected:
    // Execute: DoSync, its exception handled, then the finally part.
    void run() override;
    virtual void DoSync() = 0;
    // Called inside the handler of DoSync's exception.
    virtual void HandleException();
    // Run on the thread before DoSync and after the finally part.
    virtual void BeginRun() {}
    virtual void EndRun() {}

    std::atomic<bool> FWait{false};

private:
    QString Masked(const QString& Text) const;

    const qint32 FidThread;
    const bool FScheduled;
    QString FDBFileName;
    QStringList FDBParams;
    QByteArray FDBPassword;
    TABSCryptoAlgorithm FDBCryptoAlg = craRijndael_128;

    mutable std::mutex FLock;
    QString FError;
    QString FHint;
    QStringList FSecrets;
    TStatusPtr FStatus;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<quint32> FKernelID{0};
};
