#pragma once
// The plain layout the planner benchmarks measure their views against:
// plain titles and collation keys computed once, std::sort by a tuple key
// (start, end, title), lanes packed first-fit.

#include <QCollatorSortKey>
#include <vector>

class QCollator;
class TSPPlanItem;
class TSPPlannerSource;

struct TPlainLaneRow {
    double Start, End;
    QCollatorSortKey Key;
    int Lane;
};

// The collation key of an item's plain title.
QCollatorSortKey PlainLaneKey(const QCollator& Collator, const TSPPlanItem& Item);
// One row for each item of Source, in its order, without lanes.
std::vector<TPlainLaneRow> PlainLaneRows(const QCollator& Collator, const TSPPlannerSource& Source);
// Sorts Rows by start, end and key, then gives each the first lane free at
// its start.
void PackPlainLanes(std::vector<TPlainLaneRow>& Rows);
