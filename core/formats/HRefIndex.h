#pragma once
// The entries of an owning list by their href, for the look-ups of the
// DAV clients' item and contact lists: each href's entries in list order,
// so the first or the last twin is found at once. The list keeps it in
// step (append, remove, clear) and so do its entries when their href
// changes; entries are only ever appended, so the order they were added
// in is the list's order. Not locked: the list's own lock covers it.

#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

template <class T> class THRefIndex {
public:
    // Item was appended to the list with this href.
    void Add(const T* Item, const QString& HRef) { FBuckets[HRef].append({++FAdded, Item}); }
    void Remove(const T* Item, const QString& HRef) {
        const auto it = FBuckets.find(HRef);
        if (it == FBuckets.end()) return;
        TBucket& b = it.value();
        for (qsizetype i = 0; i < b.size(); ++i)
            if (b[i].second == Item) {
                b.remove(i);
                break;
            }
        if (b.isEmpty()) FBuckets.erase(it);
    }
    // Item's href changed from From to To; nothing when the list does not
    // hold it (an entry made for the list but never added).
    void Move(const T* Item, const QString& From, const QString& To) {
        const auto it = FBuckets.find(From);
        if (it == FBuckets.end()) return;
        TBucket& b = it.value();
        qsizetype at = -1;
        for (qsizetype i = 0; i < b.size() && at < 0; ++i)
            if (b[i].second == Item) at = i;
        if (at < 0) return;
        const TEntry entry = b[at];
        b.remove(at);
        if (b.isEmpty()) FBuckets.erase(it);
        TBucket& to = FBuckets[To];
        const auto pos = std::upper_bound(to.begin(), to.end(), entry,
                                          [](const TEntry& A, const TEntry& B) { return A.first < B.first; });
        to.insert(pos, entry);
    }
    void Clear() { FBuckets.clear(); }
    T* First(const QString& HRef) const {
        const auto it = FBuckets.constFind(HRef);
        return it == FBuckets.constEnd() ? nullptr : const_cast<T*>(it.value().front().second);
    }
    T* Last(const QString& HRef) const {
        const auto it = FBuckets.constFind(HRef);
        return it == FBuckets.constEnd() ? nullptr : const_cast<T*>(it.value().back().second);
    }

private:
    using TEntry = std::pair<quint64, const T*>;
    using TBucket = QVarLengthArray<TEntry, 1>;
    QHash<QString, TBucket> FBuckets;
    quint64 FAdded = 0;
};
