#pragma once
// The list of new mail that the mail threads fill and the main window
// shows: one record per new message, with whether the user has seen it.
// Any thread may change it; each change calls the change handler (the main
// window's new-mail display, queued to its own thread by the installer).

#include <QtGlobal>
#include <functional>
#include <mutex>
#include <vector>

struct TNewMailRecord {
    qint64 idAccount = 0;
    qint64 idFolder = 0;
    // The special-folder type of the folder, and of the folder or its
    // nearest special ancestor.
    int FolderType = -1;
    int HighFolderType = -1;
    qint64 idMessage = 0;
    bool Seen = false;
    // Given by the list as the record is added: later records count higher,
    // so a reader can skip what it has looked at before.
    quint64 Sequence = 0;
};

class TNewMailList {
public:
    // Held while a reader walks the records.
    std::mutex& Lock() { return FLock; }
    // The records; only under Lock().
    const std::vector<TNewMailRecord>& Records() const { return FRecords; }

    // True when the list was empty before.
    bool Add(const TNewMailRecord& Record);
    void Add(const std::vector<TNewMailRecord>& Records);
    void MarkSeen(qint64 idMessage);
    void Remove(qint64 idMessage);
    void Clear();
    // New messages not seen yet.
    int TrayCount();
    int Count();

    // These call the change handler only when a record changed or went.
    // The number of records removed.
    int Remove(const std::vector<qint64>& idMessages);
    // idAccount below 0: the folder's records of any account.
    int RemoveFolder(qint64 idFolder, qint64 idAccount = -1);
    int RemoveAccount(qint64 idAccount);
    // The number of records newly marked seen.
    int MarkAccountSeen(qint64 idAccount);

    // Called after every change (outside the lock).
    void SetChangeHandler(std::function<void()> Handler);

private:
    void Changed();
    template <class Pred> int RemoveIf(Pred Match);
    std::mutex FLock;
    std::vector<TNewMailRecord> FRecords;
    quint64 FNextSequence = 1;
    std::function<void()> FChangeHandler;
};

// The program's one list.
TNewMailList& NewMailList();
