#include "ui/shell/NewMailList.h"

#include <algorithm>

void TNewMailList::Add(const TNewMailRecord& Record) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRecords.push_back(Record);
        FRecords.back().Sequence = FNextSequence++;
    }
    Changed();
}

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

void TNewMailList::SetChangeHandler(std::function<void()> Handler) {
    std::lock_guard<std::mutex> guard(FLock);
    FChangeHandler = std::move(Handler);
}

void TNewMailList::Changed() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> guard(FLock);
        handler = FChangeHandler;
    }
    if (handler) handler();
}

TNewMailList& NewMailList() {
    static TNewMailList List;
    return List;
}
