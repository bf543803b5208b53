/*
 * Builds one row per planner item with its collation key already made, then sorts the rows and
 * assigns lanes; Lane stays 0 until PackPlainLanes has run.
 */
#include "bench/calendarviews_lanes.h"

#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QCollator>
#include <algorithm>

QCollatorSortKey PlainLaneKey(const QCollator& Collator, const TSPPlanItem& Item) {
    return Collator.sortKey(TagTextToPlain(Item.Title()));
}

std::vector<TPlainLaneRow> PlainLaneRows(const QCollator& Collator, const TSPPlannerSource& Source) {
    std::vector<TPlainLaneRow> rows;
    rows.reserve(size_t(Source.Count()));
    for (int i = 0; i < Source.Count(); ++i) {
        const TSPPlanItem* item = Source.Items(i);
        rows.push_back({item->StartTime(), item->EndTime(), PlainLaneKey(Collator, *item), 0});
    }
    return rows;
}

void PackPlainLanes(std::vector<TPlainLaneRow>& Rows) {
    std::sort(Rows.begin(), Rows.end(), [](const TPlainLaneRow& a, const TPlainLaneRow& b) {
        if (a.Start != b.Start) return a.Start < b.Start;
        if (a.End != b.End) return a.End < b.End;
        return a.Key.compare(b.Key) < 0;
    });
    // Holds the end of the last row put in each lane; as rows come in start order, that one value
    // tells whether the lane is free.
    std::vector<double> laneEnds;
    for (TPlainLaneRow& r : Rows) {
        // An end equal to the start leaves the lane free: rows 9-10, 9-11 and 10-12 get lanes 0, 1
        // and 0.
        size_t lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > r.Start) ++lane;
        if (lane == laneEnds.size()) laneEnds.push_back(0);
        laneEnds[lane] = r.End;
        r.Lane = int(lane);
    }
}
