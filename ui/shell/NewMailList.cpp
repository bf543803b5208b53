/*
 * Keeps the new-mail records in the order they were added, guarded by one mutex. Each change edits
 * FRecords in an inner scope that ends before Changed() runs, because FLock is not recursive and
 * the handler may read the list again. The bulk removals go through RemoveIf and, like
 * MarkAccountSeen, notify only when a record was affected; the single-message calls notify even
 * when nothing matched.
 */
#include "ui/shell/NewMailList.h"

#include <algorithm>

bool TNewMailList::Add(const TNewMailRecord& Record) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard(FLock);
        wasEmpty = FRecords.empty();
        FRecords.push_back(Record);
        // Numbered under the lock, so sequences rise along the vector; removals leave gaps and
        // Clear does not restart the count.
        FRecords.back().Sequence = FNextSequence++;
    }
    Changed();
    return wasEmpty;
}

// One notification covers the whole batch, and an empty batch still sends it.
void TNewMailList::Add(const std::vector<TNewMailRecord>& Records) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (const TNewMailRecord& r : Records) {
            FRecords.push_back(r);
            FRecords.back().Sequence = FNextSequence++;
        }
    }
    Changed();
}

void TNewMailList::MarkSeen(qint64 idMessage) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (TNewMailRecord& r : FRecords)
            if (r.idMessage == idMessage) r.Seen = true;
    }
    Changed();
}

void TNewMailList::Remove(qint64 idMessage) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRecords.erase(std::remove_if(FRecords.begin(), FRecords.end(),
                                      [idMessage](const TNewMailRecord& r) { return r.idMessage == idMessage; }),
                       FRecords.end());
    }
    Changed();
}

void TNewMailList::Clear() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRecords.clear();
    }
    Changed();
}

int TNewMailList::TrayCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return int(std::count_if(FRecords.begin(), FRecords.end(), [](const TNewMailRecord& r) { return !r.Seen; }));
}

int TNewMailList::Count() {
    std::lock_guard<std::mutex> guard(FLock);
    return int(FRecords.size());
}

template <class Pred> int TNewMailList::RemoveIf(Pred Match) {
    qsizetype removed;
    {
        std::lock_guard<std::mutex> guard(FLock);
        const auto end = std::remove_if(FRecords.begin(), FRecords.end(), Match);
        // Counted before erase invalidates the iterator: with 5 records and 2 matches, end is at
        // index 3 and removed is 2.
        removed = FRecords.end() - end;
        FRecords.erase(end, FRecords.end());
    }
    if (removed) Changed();
    return int(removed);
}

int TNewMailList::Remove(const std::vector<qint64>& idMessages) {
    if (idMessages.empty()) return 0;
    return RemoveIf([&](const TNewMailRecord& r) {
        return std::find(idMessages.begin(), idMessages.end(), r.idMessage) != idMessages.end();
    });
}

int TNewMailList::RemoveFolder(qint64 idFolder, qint64 idAccount) {
    return RemoveIf([=](const TNewMailRecord& r) {
        // The default -1 skips the account test, while 0 is compared like any other id.
        return r.idFolder == idFolder && (idAccount < 0 || r.idAccount == idAccount);
    });
}

int TNewMailList::RemoveAccount(qint64 idAccount) {
    return RemoveIf([=](const TNewMailRecord& r) { return r.idAccount == idAccount; });
}

int TNewMailList::MarkAccountSeen(qint64 idAccount) {
    int marked = 0;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (TNewMailRecord& r : FRecords)
            if (r.idAccount == idAccount && !r.Seen) {
                r.Seen = true;
                ++marked;
            }
    }
    if (marked) Changed();
    return marked;
}

void TNewMailList::SetChangeHandler(std::function<void()> Handler) {
    std::lock_guard<std::mutex> guard(FLock);
    FChangeHandler = std::move(Handler);
}

void TNewMailList::Changed() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Copied under the lock and called without it, on the thread that made the change. A
        // handler replaced meanwhile may therefore still run once more.
        handler = FChangeHandler;
    }
    if (handler) handler();
}

TNewMailList& NewMailList() {
    static TNewMailList List;
    return List;
}
