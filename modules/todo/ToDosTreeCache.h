#pragma once
// What the painting of the task trees reads per task without a database
// round trip: the sub-task counts among the shown tasks (built in one pass
// at the first need of a paint cycle; the cycle's start invalidates them)
// and the creator, last-editor and readers texts (kept per task and change
// stamp). The tasks window owns one; every load clears it. The accessors
// are the seam the window's caches answer through.

#include "core/utils/DateTime.h"
#include "core/utils/LimitedCache.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TToDo;
class TToDoList;

// Sub-tasks of a task among the shown ones: all of them, the completed
// ones, and whether a read-only task lies below.
struct TToDoSubCounts {
    int All = 0;
    int Done = 0;
    bool ReadOnlyBelow = false;
};

class TToDosTreeCache {
public:
    // Shown: a task of List counts when its Tag holds its row (the fill sets it).
    explicit TToDosTreeCache(TToDoList& List) : FList(List) {}
    // A paint cycle begins: the counts are built again on their next use.
    void Invalidate() { FCountsValid = false; }
    // A load: counts and texts go.
    void Clear();
    TToDoSubCounts SubCounts(const TToDo& Task);
    // Kind 'c' the creator's name, 'e' the last editor's, 'u' the readers.
    QString CachedCellText(TToDo& Task, char Kind);
    // How often the counts were built, and the texts read (tests, the bench).
    int CountBuilds() const { return FCountBuilds; }
    int TextReads() const { return FTextReads; }

private:
    void BuildCounts();

    struct TCellText {
        TDateTime Stamp;
        QString Text;
    };
    TToDoList& FList;
    bool FCountsValid = false;
    // The shape of the list (ids, parents, read-only marks) stays from one
    // paint to the next until the list is cleared; each paint takes only the
    // shown and completed marks afresh.
    bool FShapeValid = false;
    std::vector<qint64> FIDs;
    std::vector<int> FParents;
    std::unique_ptr<bool[]> FCounted, FChecked, FReadOnly;
    TBranchCounts FCounts;
    QHash<QString, TCellText> FTexts;
    int FCountBuilds = 0;
    int FTextReads = 0;
};
