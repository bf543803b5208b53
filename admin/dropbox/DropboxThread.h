#pragma once
// The threads of a database kept in Dropbox. TDropboxThread moves the
// closed database file once, up or down, as one zlib stream, with a client
// of its own, reporting through its status record while the progress window
// (TDropboxForm) waits for it. TDropboxCheckThread looks every five minutes
// whether another computer uploaded a newer copy and then posts message
// 1325 to the window it was given. At most one check runs; each has its own
// stop flag, so a stop is never lost to the next one.

#include "core/utils/Status.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QIODevice;
class QObject;
class TDropbox;

enum TDropboxOperation { doUpload, doDownload };

// The notice file put into an empty Dropbox folder.
extern const QString DropboxNoticeFileName;
QByteArray DropboxNoticeText();

// Inflates the zlib stream Compressed over LocalFile: into a temporary file
// beside it, synced to disk, the old file kept as KeepCopy (replacing an
// older such copy; empty: none), then one rename over LocalFile. A cut or
// corrupt stream raises "Invalid server response"; any failure leaves
// LocalFile as it was. Step (tests) is told 1 after the temporary file was
// written, 2 after it was synced and closed, 3 after the copy was kept and
// 4 after the rename; an exception from it stops the replacement there, as
// a kill would. The inflated size.
qint64 InflateOverFile(QIODevice& Compressed, const QString& LocalFile, const QString& KeepCopy,
                       const std::function<void(int Step)>& Step = {});
// The copy of LocalFile that a download keeps: in the backup folder, named
// after the database with "-before-download".
QString DropboxPreDownloadCopyName(const QString& LocalFile);
// LocalFile compressed as one zlib stream (default level) into Target.
void DeflateFile(const QString& LocalFile, QIODevice& Target, const std::function<bool()>& Cancelled = {});

class TDropboxThread : public QThread {
public:
    TDropboxThread(const QString& LocalFileName, const QString& DropboxFileName, const QString& Token,
                   const QString& TokenRefresh, const QString& Revision, TDropboxOperation Operation);
    // Waits for the work to end.
    ~TDropboxThread() override;

    bool Finished() const { return FFinished; }
    // The record the progress window shows; nil before the thread opened it.
    TStatusPtr Status();
    // Closes the client's connection (any thread), which ends the request.
    void CloseConnection();
    bool HasClient();

    // Valid once Finished.
    QString ErrorMessage() const;
    bool Cancelled() const { return FCancelled; }
    QString Token() const;
    QString TokenRefresh() const;
    QString Revision() const;

    // Tests: the replacement's steps of the next downloads.
    static std::function<void(int Step)> ReplaceStepHook;

protected:
    void run() override;

private:
    void DoDownload(TDropbox& Client);
    void DoUpload(TDropbox& Client);
    void RequestCode(const QString& URL, QString& Code);
    void TransferProgress(qint64 Position, qint64 Total, bool& Cancel);
    bool UserCancelled();

    std::atomic<bool> FFinished{false};
    TStatusPtr FStatus;
    std::atomic<quint32> FStatusID{0};
    TDropboxOperation FOperation;
    QString FAuthURL, FAuthCode;
    QString FLocalFileName, FDropboxFileName, FToken, FTokenRefresh, FRevision;
    bool FOverwrite = false;
    QString FErrorMessage;
    std::atomic<bool> FCancelled{false};
    std::mutex FClientLock; // guards FDropbox and the results
    TDropbox* FDropbox = nullptr;
    mutable std::mutex FResultLock;
};

class TDropboxCheckThread : public QThread {
public:
    TDropboxCheckThread(const QString& DropboxFileName, const QString& Token, const QString& TokenRefresh,
                        const QString& Revision, QObject* Wnd);
    ~TDropboxCheckThread() override;
    // Sets this thread's stop flag and ends a running request; the thread
    // leaves its loop at once or when that request has ended.
    void Stop();
    QString Revision() const;

    // The pause between checks (five minutes; tests shorten it).
    static std::atomic<int> IntervalMs;

protected:
    void run() override;

private:
    void Check(TDropbox& Client);

    QString FDropboxFileName, FToken, FTokenRefresh, FRevision;
    QObject* FWnd;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    TDropbox* FDropbox = nullptr;
};

// Stops the running check, then starts one for the copy at that revision.
void StartDropboxCheck(const QString& DropboxFileName, const QString& Token, const QString& TokenRefresh,
                       const QString& Revision, QObject* Wnd);
// Ends the running check and returns when it has ended.
void StopDropboxCheck();
// Whether a check runs (tests, diagnostics).
bool DropboxCheckRunning();
