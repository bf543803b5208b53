#pragma once
// Per-component log files in LogsDir: every line time-stamped and scrubbed,
// written straight to the file with one write(2), so that a crash loses no
// line; the closed file is packed into a ZIP archive beside it. A thread may
// own a log of its own (TThreadLog), found again by thread id.

#include "core/settings/LogScrubber.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

class QObject;

// A log file of one component. Any thread may add lines; the owner destroys
// it, which closes and packs the file. A log that cannot be created or
// written never fails its caller: the failure is reported once (a diagnostic
// line), its lines are dropped, and it tries again at most once a minute.
class TLog {
public:
    // Prunes the older files of the name, then creates a new one.
    explicit TLog(const QString& Name);
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;
    // Closes and packs; a packing failure goes to the diagnostic line.
    virtual ~TLog();

    // A line for the calling thread (id 0 on the user-interface thread).
    void Add(const QString& Str);
    void Add(quint32 ID, const QString& Str);
    void Add(quint32 ID, const QByteArray& Str);
    void Add(quint32 ID, const char* Str) { Add(ID, QByteArray(Str)); }
    // The shape of the logging event of network and synchronisation components.
    void Add(QObject* Sender, const QString& Text);
    void LogData(QObject* Sender, const QString& Text, const QString& Data);
    void LogData(QObject* Sender, const QString& Text, const QByteArray& Data);
    // A log sink for components that take a callable; bound to this log, so
    // it must not outlive it.
    std::function<void(const QString&)> Sink();

    // Adds CurrentExceptionText() as a line; off the user-interface thread
    // it also sends the usage event "Error" (except for a missing connection).
    void LogException();
    // The same, doing nothing for an absent log.
    static void LogException(TLog* Log);

    // Closes and packs the file; raises when packing fails (the ".log" then
    // stays). Later lines raise.
    void Close();

    const QString& Name() const { return FName; }
    // Empty while no file could be created.
    const QString& FileName() const { return FFileName; }
    // Whether lines currently reach the file.
    bool IsWritable() const;

    // Unfinished tails kept for at most this many writing threads.
    static constexpr int MaxTails = 64;
    // How long a log that could not be written drops its lines before it
    // tries again.
    static constexpr qint64 RetryMilliseconds = 60000;

protected:
    QString FName;
    QString FFileName;
    int FFile = -1;
    bool FClosed = false;
    // Set while lines are dropped: the clock time of the next attempt.
    qint64 FRetryAt = 0;
    bool FFailing = false;
    mutable std::mutex FLock;
    std::vector<quint32> FTailIDs;
    std::vector<TScanCarry> FTails;

private:
    bool TryCreate();
    bool WriteBytes(const char* p, size_t n);
    void Failed(const QString& what, int code);
    bool ReadyToWrite();
};

// A log owned by the thread that created it and registered under its id,
// so that code on that thread reaches it without holding it.
class TThreadLog : public TLog {
public:
    explicit TThreadLog(const QString& Name);
    ~TThreadLog() override;
    quint32 ThreadID() const { return FThreadID; }

private:
    quint32 FThreadID;
};

// The id lines of the calling thread carry: 0 on the user-interface thread
// (the thread of QCoreApplication, else the process's main thread), else
// its kernel thread id.
quint32 CurrentLogThreadID();
bool IsUserInterfaceThread();

// The first registered log of the thread, or none.
TThreadLog* FindThreadLog(quint32 ThreadID);
TThreadLog* CurrentThreadLog();
// The calling thread's log, else a new one that the caller destroys when it
// is done (one still registered at program end is destroyed then).
TThreadLog* GetThreadLog(const QString& Name);
// Program end: destroys the thread logs still registered.
void FreeRemainingThreadLogs();

// The local time as "hh:nn:ss.zzz" with the current time separator, as the
// lines of logs and rings carry it.
QString LogTimeText();
// The clock of file stamps and line times; an empty function restores the
// system clock. Tests only, set while no log is written.
void SetLogClockForTesting(std::function<QDateTime()> Clock);
