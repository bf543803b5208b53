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
    int FolderType = -1;
    int TopFolderType = -1;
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

    void Add(const TNewMailRecord& Record);
    void Add(const std::vector<TNewMailRecord>& Records);
    void MarkSeen(qint64 idMessage);
    void Remove(qint64 idMessage);
    void Clear();
    // New messages not seen yet.
    int TrayCount();

    // Called after every change (outside the lock).
    void SetChangeHandler(std::function<void()> Handler);

private:
    void Changed();
    std::mutex FLock;
    std::vector<TNewMailRecord> FRecords;
    quint64 FNextSequence = 1;
    std::function<void()> FChangeHandler;
};

// The program's one list.
TNewMailList& NewMailList();
