#pragma once
// The message thread rebuild: workers that fill the conversation columns of
// MESSAGES (own Message-ID, conversation root, parent message) and the
// address rows of MESSAGEEMAILS from the stored mail headers, one mail
// folder at a time. Several workers share one queue of folders; each works
// on a connection of its own, cloned from the one it was given.

#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <mutex>

class TDB;

// The folders still to do, shared by the workers; the caller fills it
// before the workers start and frees it after they have finished.
class TFolderQueue {
public:
    void Add(qint32 idFolder);
    // Takes and removes the first folder; false when none is left.
    bool TakeFirst(qint32& idFolder);
    int Count() const;

private:
    mutable std::mutex FLock;
    std::deque<qint32> FFolders;
};

// One worker. It starts when created and runs until the queue is empty or
// an error ends it (the error is logged with its folder, that folder's work
// rolled back, the other workers go on). The caller reads FTotalCount for
// progress, waits for FFinished and then destroys the worker.
class TUpdateMessagesThread : public QThread {
public:
    // Stores both and starts at once. `DB` must stay open, and unused by its
    // own thread, until every worker has cloned it.
    TUpdateMessagesThread(TDB& DB, TFolderQueue& Folders);
    // Waits for the thread when it is still running.
    ~TUpdateMessagesThread() override;

    // Messages this worker has finished.
    std::atomic<qint32> FTotalCount{0};
    // The worker has ended, normally or after an error.
    std::atomic<bool> FFinished{false};

    // After FFinished: the error that ended the worker ("" for none) and
    // its folder (0 when none was taken yet).
    const QString& ErrorText() const { return FErrorText; }
    qint32 FailedFolder() const { return FFailedFolder; }

protected:
    void run() override;

private:
    TDB& FDB;
    TFolderQueue& FFolders;
    QString FErrorText;
    qint32 FFailedFolder = 0;
};

// The statements of the rebuild.
inline constexpr const char* UpdateMessagesReadSQL =
    "select idMessage,Headers,idUser from Messages where idFolder=:P0 order by Created";
inline constexpr const char* UpdateMessagesUpdateSQL =
    "update Messages set idMessageStr=:P0,idThread=:P1,idParent=:P2 where idMessage=:P3";
inline constexpr const char* UpdateMessagesInsertSQL =
    "insert into MessageEmails (idUser,idMessage,Email,EmailType) values(:P0,:P1,:P2,:P3)";
