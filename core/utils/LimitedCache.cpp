#include "core/utils/LimitedCache.h"

#include "core/platform/VexaError.h"

#include <limits>

namespace {

void RequireSameLength(qsizetype expected, qsizetype actual) {
    if (actual != expected)
        throw EListError(QStringLiteral("Arrays of different lengths (%1 and %2)").arg(expected).arg(actual));
}

} // namespace

TItemStamp MakeItemStamp(const void* Item, qint64 ID, TDateTime LastChanged, bool ReadOnly,
                         const QString& FindText) {
    return TItemStamp{Item, ID, LastChanged, ReadOnly, FindText};
}

bool SameItemStamp(const TItemStamp& A, const TItemStamp& B) {
    return A.Item == B.Item && A.ID == B.ID && A.LastChanged.Value() == B.LastChanged.Value() &&
           A.ReadOnly == B.ReadOnly && A.FindText == B.FindText;
}

bool StampChanged(int OldValue, int NewValue, bool OldFlag, bool NewFlag) {
    return !(OldValue == NewValue && OldFlag == NewFlag);
}

void BuildBranchCounts(std::span<const qint64> IDs, std::span<const int> ParentIndex,
                       std::span<const bool> Counted, std::span<const bool> Checked,
                       std::span<const bool> ReadOnly, TBranchCounts& Result) {
    const qsizetype n = static_cast<qsizetype>(IDs.size());
    RequireSameLength(n, static_cast<qsizetype>(ParentIndex.size()));
    RequireSameLength(n, static_cast<qsizetype>(Counted.size()));
    RequireSameLength(n, static_cast<qsizetype>(Checked.size()));
    RequireSameLength(n, static_cast<qsizetype>(ReadOnly.size()));
    for (const int parent : ParentIndex)
        if (parent < -1 || parent >= n) RaiseListIndexError(parent, n);

    Result.clear();
    // visitedBy[j] == i + 1 marks node j as seen in the walk of item i, so a
    // looping parent chain ends without a per-walk set to clear.
    std::vector<qsizetype> visitedBy(static_cast<size_t>(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const bool counted = Counted[i];
        const bool checked = counted && Checked[i];
        const bool readOnly = ReadOnly[i];
        for (qsizetype j = i; j != -1; j = ParentIndex[j]) {
            if (visitedBy[j] == i + 1) break;
            visitedBy[j] = i + 1;
            if (IDs[j] == 0) continue;
            TBranchCount& entry = Result[IDs[j]];
            if (counted) ++entry.All;
            if (checked) ++entry.Checked;
            if (readOnly) entry.ReadOnlyBelow = true;
        }
    }
}

QList<int> IndexesOfIDs(std::span<const qint64> IDs, const QStringList& Texts) {
    QHash<qint64, int> firstIndex;
    firstIndex.reserve(static_cast<qsizetype>(IDs.size()));
    // Backwards, so that the first position of a repeated identifier wins.
    for (size_t i = IDs.size(); i-- > 0;)
        if (IDs[i] != 0) firstIndex.insert(IDs[i], static_cast<int>(i));

    QList<int> result;
    result.reserve(Texts.size());
    for (const QString& text : Texts) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok, 10);
        result.append(ok && id != 0 ? firstIndex.value(id, -1) : -1);
    }
    return result;
}

void ShrinkToFit(std::span<int> Widths, std::span<const bool> Flexible, int& Total, int Target,
                 int MinWidth) {
    RequireSameLength(static_cast<qsizetype>(Widths.size()), static_cast<qsizetype>(Flexible.size()));
    const size_t n = Widths.size();
    auto canGive = [&](size_t c) { return Flexible[c] && Widths[c] > MinWidth; };

    // Whole walks that all end above Target take one pixel from every giving
    // column each, so they are done in one step; the last walk goes column
    // by column. Wide columns and a far Target thus cost no pixel-wise loop.
    while (Total > Target) {
        qint64 givers = 0;
        qint64 roomOfNarrowest = std::numeric_limits<qint64>::max();
        for (size_t c = 0; c < n; ++c) {
            if (!canGive(c)) continue;
            ++givers;
            roomOfNarrowest = std::min(roomOfNarrowest, qint64(Widths[c]) - MinWidth);
        }
        if (givers == 0) return;
        const qint64 excess = qint64(Total) - Target;
        const qint64 walks = std::min(excess / givers, roomOfNarrowest);
        if (walks == 0) break;
        for (size_t c = 0; c < n; ++c)
            if (canGive(c)) Widths[c] -= static_cast<int>(walks);
        Total -= static_cast<int>(walks * givers);
    }
    // Fewer pixels to go than columns that can give: one partial walk.
    for (size_t c = 0; c < n && Total > Target; ++c) {
        if (!canGive(c)) continue;
        --Widths[c];
        --Total;
    }
}
