#pragma once
// Small data structures and one-line decisions the module list views share:
// a size-limited cache of objects by text key, stamps that tell whether a
// hint or preview must be rebuilt, per-branch counts of a task tree, the
// positions of identifier texts, and the shrinking of column widths to fit.
// The functions take plain arrays so that any item list can feed them.

#include "core/utils/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <vector>

// Objects by text key (contact pictures drawn in lists), at most Limit of
// them; the oldest added goes first when the cache is full. The cache owns
// its objects. Lookups are binary searches over the sorted, case-sensitive
// keys, since lists ask on every repaint.
template <class T> class TLimitedCache {
public:
    // A limit of 0 or less keeps every entry.
    explicit TLimitedCache(int Limit) : FLimit(Limit) {}
    TLimitedCache(const TLimitedCache&) = delete;
    TLimitedCache& operator=(const TLimitedCache&) = delete;

    int Limit() const { return FLimit; }
    qsizetype Count() const { return static_cast<qsizetype>(FItems.size()); }

    // The object stored under Key, or nullptr.
    T* Find(const QString& Key) const {
        const auto it = LowerBound(Key);
        return it != FItems.end() && it->Key == Key ? it->Item.get() : nullptr;
    }

    // Stores Item under Key as the newest entry, freeing an object stored
    // there before and the oldest entries beyond the limit.
    void Add(const QString& Key, std::unique_ptr<T> Item) {
        Remove(Key);
        while (FLimit > 0 && Count() >= FLimit && !FOrder.empty()) {
            const QString oldest = FOrder.begin()->second; // Remove frees the stored key
            Remove(oldest);
        }
        const quint64 seq = ++FLastSeq;
        FOrder.emplace(seq, Key);
        FItems.insert(LowerBound(Key), TEntry{Key, std::move(Item), seq});
    }

    void Remove(const QString& Key) {
        const auto it = LowerBound(Key);
        if (it == FItems.end() || it->Key != Key) return;
        FOrder.erase(it->Seq);
        FItems.erase(it);
    }

    void Clear() {
        FItems.clear();
        FOrder.clear();
    }

private:
    struct TEntry {
        QString Key;
        std::unique_ptr<T> Item;
        quint64 Seq; // position in FOrder
    };

    typename std::vector<TEntry>::const_iterator LowerBound(const QString& Key) const {
        return std::lower_bound(FItems.begin(), FItems.end(), Key,
                                [](const TEntry& e, const QString& k) { return e.Key < k; });
    }
    typename std::vector<TEntry>::iterator LowerBound(const QString& Key) {
        return std::lower_bound(FItems.begin(), FItems.end(), Key,
                                [](const TEntry& e, const QString& k) { return e.Key < k; });
    }

    std::vector<TEntry> FItems;        // sorted by key
    std::map<quint64, QString> FOrder; // keys by sequence of adding, oldest first
    int FLimit;
    quint64 FLastSeq = 0;
};

// What a hint or preview was built from; it is rebuilt only when the stamp
// of the item to show differs. Item is compared by identity only.
struct TItemStamp {
    const void* Item = nullptr;
    qint64 ID = 0;
    TDateTime LastChanged;
    bool ReadOnly = false;
    QString FindText;
};

TItemStamp MakeItemStamp(const void* Item, qint64 ID, TDateTime LastChanged, bool ReadOnly,
                         const QString& FindText);
// All five fields equal: the object by identity, LastChanged exactly.
bool SameItemStamp(const TItemStamp& A, const TItemStamp& B);
// The list panes measure their rows again only when this is true.
bool StampChanged(int OldValue, int NewValue, bool OldFlag, bool NewFlag);

// The counted items of a task-tree branch, those of them checked, and
// whether any item of the branch is read-only.
struct TBranchCount {
    int All = 0;
    int Checked = 0;
    bool ReadOnlyBelow = false;
};
// Branch counts by item identifier.
using TBranchCounts = QHash<qint64, TBranchCount>;

// Counts every node with itself and all its descendants into Result (emptied
// first). Item i has identifier IDs[i] (0: not counted under any key) and
// parent ParentIndex[i] (-1 for a root); a parent chain that loops is walked
// once. Arrays of different lengths or a parent index outside the items
// raise EListError with Result untouched.
void BuildBranchCounts(std::span<const qint64> IDs, std::span<const int> ParentIndex,
                       std::span<const bool> Counted, std::span<const bool> Checked,
                       std::span<const bool> ReadOnly, TBranchCounts& Result);

// For each text, the first position in IDs of the identifier it holds in
// decimal, or -1 when it is not a number, is 0 or is not among IDs.
QList<int> IndexesOfIDs(std::span<const qint64> IDs, const QStringList& Texts);

// Takes pixels from the flexible columns wider than MinWidth, one per column
// and walk, in column order, until Total is down to Target or no column can
// give more. Widths and Flexible of different lengths raise EListError.
void ShrinkToFit(std::span<int> Widths, std::span<const bool> Flexible, int& Total, int Target, int MinWidth);

// B when Flag is false and B is assigned, else A.
template <class T> T* PickObject(bool Flag, T* A, T* B) {
    return !Flag && B ? B : A;
}
