#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoDateGroups_p.h"

#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <vector>

namespace {

// A date part below this is no time of day (dates are kept to the second).
constexpr double NoTimeOfDay = 1.0 / 86400 / 2;

bool HasTimeOfDay(double Value) {
    return Value - std::floor(Value) > NoTimeOfDay;
}

// Completed for grouping: the setting lets completed tasks group like open ones.
bool GroupsAsCompleted(const TToDo& Task) {
    return !Settings::ToDos::DontGroupCompleted.Get() && Task.Completion() == 100;
}

double MonthStart(const TDateGroupClock& Clock, int Months) {
    const QDate today = Clock.Today.ToQDate();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(Months);
    return TDateTime::EncodeDate(first.year(), first.month(), 1).Value();
}

// The range limits of one clock, worked out once for all the tasks it sorts.
struct TDateRangeLimits {
    double Now, Today, Week, Month1, Month2;
    explicit TDateRangeLimits(const TDateGroupClock& Clock)
        : Now(Clock.Now.Value()), Today(Clock.Today.DatePart().Value()), Week(WeekStartDate(Clock.Today).Value()),
          Month1(MonthStart(Clock, 1)), Month2(MonthStart(Clock, 2)) {}
};

bool MatchesDateRange(const TToDo& Task, int Kind, bool ByStart, const TDateRangeLimits& L, bool Completed) {
    if (Kind < 0 || Kind > 9) return false;
    if (Kind == 9) return Completed;
    const double value = ByStart ? Task.StartTime().Value() : Task.EndTime().Value();
    if (Kind == 8) return value == 0 && !Completed;
    if (value == 0 || Completed) return false;
    const double now = L.Now, today = L.Today, week = L.Week, m1 = L.Month1, m2 = L.Month2;
    if (!ByStart) {
        const double e = value;
        switch (Kind) {
        case 0: return e < now;
        case 1: return now <= e && e <= today + 1;
        case 2: return today + 1 < e && e <= today + 2;
        case 3: return today + 2 < e && e <= week + 7;
        case 4: return e > today + 2 && week + 7 < e && e <= week + 14;
        case 5: return e > week + 14 && e <= m1;
        case 6: return e > week + 14 && m1 < e && e <= m2;
        default: return e > m2;
        }
    }
    const double s = value;
    switch (Kind) {
    case 0: return s < today;
    case 1: return today <= s && s < today + 1;
    case 2: return today + 1 <= s && s < today + 2;
    case 3: return today + 2 <= s && s < week + 7;
    case 4: return s >= today + 2 && week + 7 <= s && s < week + 14;
    case 5: return s >= week + 14 && s < m1;
    case 6: return s >= week + 14 && m1 <= s && s < m2;
    default: return s >= m2;
    }
}

// The settings of the host window the active module names.
struct THostSettings {
    TIntSetting& Mask;
    TListSetting& Days;
};

THostSettings HostSettings() {
    const int module = DateGroupActiveModule() ? DateGroupActiveModule()() : -1;
    if (module == vmToday) return {Settings::Today::ToDosCollapsedSections, Settings::Today::ToDosCollapsedDateSections};
    if (module == vmTasks) return {Settings::ToDos::CollapsedSections, Settings::ToDos::CollapsedDateSections};
    return {Settings::Tasks::ToDosCollapsedSections, Settings::Tasks::ToDosCollapsedDateSections};
}

// ---- the tree as the grouping walks it ------------------------------------------------------

// One row of the tree, held outside the model while the grouping decides
// where it goes: moving rows of a model parent with thousands of rows makes
// the model search for and shift each one, so the rows are taken out once,
// rearranged here, and put back once.
struct TRowNode {
    QList<QStandardItem*> Row; // the row's items, the node item first (none for the root)
    const TToDo* Task = nullptr;
    int Mark = 0;
    TRowNode *Parent = nullptr, *Prev = nullptr, *Next = nullptr, *First = nullptr, *Last = nullptr;
    // The place among the siblings (rows are only ever appended, so it grows
    // along them), and the place the next appended child gets.
    quint64 Key = 0, NextKey = 0;
    // The date ranges the task falls in (bit k for range k), once known.
    int Ranges = -1;
    // Rows handed over as a list: the row of the task's parent in the
    // host's tree (none at its top level).
    TRowNode* RowParent = nullptr;
};

class TGrouping {
public:
    TGrouping(QTreeView* Tree, QStandardItemModel* Model, bool Hierarchical, bool ByStart,
              const TDateGroupClock& Clock)
        : TGrouping(Tree, Model->invisibleRootItem(), Model->columnCount(), Hierarchical, ByStart, Clock) {}
    // Rows below Root, which may belong to no model.
    TGrouping(QTreeView* Tree, QStandardItem* Root, int Columns, bool Hierarchical, bool ByStart,
              const TDateGroupClock& Clock)
        : FTree(Tree), FRootItem(Root), FHierarchical(Hierarchical), FByStart(ByStart), FClock(Clock),
          FLimits(Clock), FColumns(std::max(Columns, 1)) {}

    void RemoveHeaders() {
        QStandardItem* root = FRootItem;
        for (int row = root->rowCount() - 1; row >= 0; --row)
            if (IsHeaderItem(root->child(row))) root->removeRow(row);
    }

    // Takes every row out of the model into the node tree (the top level from
    // its end, so no row shifts; the rows below without a model).
    void Load() {
        QStandardItem* root = FRootItem;
        std::vector<QList<QStandardItem*>> top(size_t(root->rowCount()));
        for (int row = root->rowCount() - 1; row >= 0; --row) top[size_t(row)] = root->takeRow(row);
        FRoot = NewNode({});
        FLoaded = true;
        std::vector<TRowNode*> work;
        for (auto& row : top) {
            TRowNode* node = NewNode(std::move(row));
            Append(FRoot, node);
            work.push_back(node);
        }
        while (!work.empty()) {
            TRowNode* node = work.back();
            work.pop_back();
            QStandardItem* item = node->Row.value(0);
            if (!item || !item->hasChildren()) continue;
            std::vector<QList<QStandardItem*>> rows(size_t(item->rowCount()));
            for (int row = item->rowCount() - 1; row >= 0; --row) rows[size_t(row)] = item->takeRow(row);
            for (auto& row : rows) {
                TRowNode* child = NewNode(std::move(row));
                Append(node, child);
                work.push_back(child);
            }
        }
    }

    // Takes rows handed over as a list into the node tree, each below the
    // row it names; their parents are then found through those references.
    void LoadRows(std::vector<TDateGroupRow>& Rows) {
        FRoot = NewNode({});
        FLoaded = true;
        FByReference = true;
        std::vector<TRowNode*> nodes;
        nodes.reserve(Rows.size());
        for (size_t i = 0; i < Rows.size(); ++i) {
            TDateGroupRow& row = Rows[i];
            TRowNode& node = FNodes.emplace_back();
            node.Row = std::move(row.Row);
            node.Task = row.Task;
            node.Mark = row.Mark;
            TRowNode* parent = row.Parent >= 0 && size_t(row.Parent) < i ? nodes[size_t(row.Parent)] : nullptr;
            node.RowParent = parent;
            Append(parent ? parent : FRoot, &node);
            nodes.push_back(&node);
        }
    }

    // Puts the node tree back into the model: each subtree assembled without
    // the model, then the top level appended row by row.
    void Store() {
        if (!FLoaded) return;
        FLoaded = false;
        std::vector<TRowNode*> order;
        for (TRowNode* n = FRoot->First; n; n = n->Next) order.push_back(n);
        for (size_t i = 0; i < order.size(); ++i)
            for (TRowNode* c = order[i]->First; c; c = c->Next) order.push_back(c);
        std::vector<TRowNode*> children;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            QStandardItem* item = (*it)->Row.value(0);
            if (!item) continue;
            children.clear();
            for (TRowNode* c = (*it)->First; c; c = c->Next) children.push_back(c);
            if (FLess)
                std::stable_sort(children.begin(), children.end(), [this](const TRowNode* A, const TRowNode* B) {
                    return A->Task && B->Task && FLess(A->Task, B->Task);
                });
            for (TRowNode* c : children) item->appendRow(c->Row);
        }
        QStandardItem* root = FRootItem;
        for (TRowNode* n = FRoot->First; n; n = n->Next) root->appendRow(n->Row);
    }

    void BuildIndex() {
        FIndex.clear();
        for (TRowNode* node = First(); node; node = Next(node))
            if (!IsHeader(node)) {
                const TToDo* task = node->Task;
                if (task && !FIndex.contains(task->idItem())) FIndex.insert(task->idItem(), node);
            }
    }

    // One group: Kind 0..9, or the day group of Day when Kind is -1. Answers
    // how many rows it placed.
    int Group(int Kind, qint32 Day) {
        TRowNode* header = nullptr;
        int placed = 0;
        TRowNode* node = First();
        while (node) {
            if (!IsCandidate(node, Kind, Day)) {
                node = NextSkippingOtherHeaders(node, header);
                continue;
            }
            if (!header) header = AppendHeader(Kind, Day);
            if (IsBelow(node, header)) {
                node = Next(node);
                continue;
            }
            // Where to go on: the next sibling, or that of the nearest
            // ancestor that has one; else the node's first child.
            TRowNode* sibling = NextSiblingUp(node);
            TRowNode* child = node->First;
            // The children are grouped by their own dates.
            MoveChildrenToRoot(node);
            Place(node, header, Kind, Day);
            ++placed;
            node = sibling ? sibling : child;
        }
        return placed;
    }

    // The days of the day-by-day modes, taken once: the day each task row is
    // grouped under (a row belongs to the day group of its own day only),
    // and, in ascending order, the open days the repetition runs through.
    void BuildDays() {
        FBuckets.clear();
        FOpenDays.clear();
        std::vector<qint32> open;
        for (TRowNode* node = First(); node; node = NextSkippingOtherHeaders(node, nullptr)) {
            if (IsHeader(node) || node->Mark != nmItem) continue;
            const TToDo* task = node->Task;
            if (!task) continue;
            const double value = FByStart ? task->StartTime().Value() : task->EndTime().Value();
            if (value == 0) continue;
            const qint32 day = qint32(std::floor(FByStart || HasTimeOfDay(value) ? value : value - 1));
            if (task->Completion() != 100) open.push_back(day);
            if (ToDoOnDate(*task, day, FByStart, FClock)) FBuckets[day].push_back(node);
        }
        std::sort(open.begin(), open.end());
        open.erase(std::unique(open.begin(), open.end()), open.end());
        FOpenDays = std::move(open);
    }
    const std::vector<qint32>& OpenDays() const { return FOpenDays; }

    // The day group of Day from its bucket, placing the rows in the order the
    // tree walk of Group would (the same result without walking the tree):
    // the rows in tree order, where a placed row's children go to the end of
    // the root level and so come after every row still waiting. Answers how
    // many rows it placed.
    int GroupDay(qint32 Day) {
        auto bucket = FBuckets.find(Day);
        if (bucket == FBuckets.end() || bucket->second.empty()) return 0;
        std::vector<std::pair<std::vector<quint64>, TRowNode*>> keyed;
        keyed.reserve(bucket->second.size());
        for (TRowNode* node : bucket->second) keyed.emplace_back(PathOf(node), node);
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& A, const auto& B) { return A.first < B.first; });
        std::list<TRowNode*> waiting;
        QHash<TRowNode*, std::list<TRowNode*>::iterator> at;
        for (const auto& [key, node] : keyed) at.insert(node, waiting.insert(waiting.end(), node));
        TRowNode* header = AppendHeader(-1, Day);
        int placed = 0;
        while (!waiting.empty()) {
            TRowNode* node = waiting.front();
            waiting.pop_front();
            at.remove(node);
            // The children go to the end of the root level: the rows of their
            // subtrees wait behind all others, in tree order.
            while (TRowNode* child = node->First) {
                for (TRowNode* n = child; n; n = NextWithin(n, child))
                    if (auto it = at.find(n); it != at.end()) {
                        waiting.erase(it.value());
                        it.value() = waiting.insert(waiting.end(), n);
                    }
                Unlink(child);
                Append(FRoot, child);
            }
            Place(node, header, -1, Day);
            ++placed;
        }
        return placed;
    }

    // The smallest day of the open task rows not yet grouped (those below no
    // header: the rows before the first header, and children moved out
    // behind the headers); false when there is none.
    bool SmallestOpenDay(qint32& Day, double After) const {
        double best = std::numeric_limits<double>::max();
        for (TRowNode* node = First(); node; node = NextSkippingOtherHeaders(node, nullptr)) {
            if (IsHeader(node) || node->Mark != nmItem) continue;
            const TToDo* task = node->Task;
            if (!task || task->Completion() == 100) continue;
            const double value = FByStart ? task->StartTime().Value() : task->EndTime().Value();
            if (value == 0) continue;
            const double day = FByStart || HasTimeOfDay(value) ? value : value - 1;
            if (std::floor(day) > After) best = std::min(best, std::floor(day));
        }
        if (best == std::numeric_limits<double>::max()) return false;
        Day = qint32(best);
        return true;
    }

    // Applies the expanded states the moves decided, once the rows are back
    // in the model.
    // The expanded states the moves decided, for rows that are not shown yet.
    void TakeExpanded(std::vector<std::pair<QStandardItem*, bool>>& Out) {
        for (auto it = FExpand.cbegin(); it != FExpand.cend(); ++it)
            if (QStandardItem* item = it.key()->Row.value(0)) Out.emplace_back(item, it.value());
        FExpand.clear();
    }

    void ApplyExpanded() {
        if (!FTree || FLoaded) return;
        for (auto it = FExpand.cbegin(); it != FExpand.cend(); ++it)
            if (QStandardItem* item = it.key()->Row.value(0)) FTree->setExpanded(item->index(), it.value());
        FExpand.clear();
    }

private:
    TRowNode* NewNode(QList<QStandardItem*> Row) {
        TRowNode& node = FNodes.emplace_back();
        node.Row = std::move(Row);
        if (const QStandardItem* item = node.Row.value(0)) {
            node.Mark = item->data(NodeMarkRole).toInt();
            node.Task = dynamic_cast<const TToDo*>(item->data(NodeObjectRole).value<TNodeObject>().Item);
        }
        return &node;
    }
    static void Append(TRowNode* Parent, TRowNode* Node) {
        Node->Parent = Parent;
        Node->Prev = Parent->Last;
        Node->Next = nullptr;
        (Parent->Last ? Parent->Last->Next : Parent->First) = Node;
        Parent->Last = Node;
        Node->Key = Parent->NextKey++;
    }
    static void Unlink(TRowNode* Node) {
        TRowNode* parent = Node->Parent;
        (Node->Prev ? Node->Prev->Next : parent->First) = Node->Next;
        (Node->Next ? Node->Next->Prev : parent->Last) = Node->Prev;
        Node->Parent = Node->Prev = Node->Next = nullptr;
    }
    void MoveChildrenToRoot(TRowNode* Node) {
        while (TRowNode* child = Node->First) {
            Unlink(child);
            Append(FRoot, child);
        }
    }
    // Moves the row under its target in the group and expands as the group asks.
    void Place(TRowNode* Node, TRowNode* Header, int Kind, qint32 Day) {
        TRowNode* target = Target(Node, Header);
        Unlink(Node);
        Append(target, Node);
        if (target == Header) {
            const bool collapsed = Kind >= 0 ? IsGroupCollapsed(Kind) : IsDayCollapsed(Day);
            if (!collapsed) FExpand.insert(Header, true);
        } else {
            const TToDo* owner = target->Task;
            FExpand.insert(target, owner && owner->Expanded());
        }
    }
    // The places from the root to the node: its place in tree order.
    std::vector<quint64> PathOf(const TRowNode* Node) const {
        std::vector<quint64> path;
        for (const TRowNode* n = Node; n && n != FRoot; n = n->Parent) path.push_back(n->Key);
        std::reverse(path.begin(), path.end());
        return path;
    }
    // The next node in tree order inside Top's subtree; null past its end.
    static TRowNode* NextWithin(const TRowNode* Node, const TRowNode* Top) {
        if (Node->First) return Node->First;
        for (const TRowNode* n = Node; n && n != Top; n = n->Parent)
            if (n->Next) return n->Next;
        return nullptr;
    }
    static bool IsHeaderMark(int Mark) {
        return (Mark >= nmGroupHeaderFirst && Mark <= nmGroupHeaderLast) || Mark == nmGroupHeader;
    }
    static bool IsHeaderItem(const QStandardItem* Node) { return IsHeaderMark(Node->data(NodeMarkRole).toInt()); }
    static bool IsHeader(const TRowNode* Node) { return IsHeaderMark(Node->Mark); }
    bool IsCandidate(TRowNode* Node, int Kind, qint32 Day) const {
        if (Node->Mark != nmItem || !Node->Task) return false;
        if (Kind < 0) return ToDoOnDate(*Node->Task, Day, FByStart, FClock);
        if (Kind > 9) return false;
        // A task's ranges are worked out on its first look, not once per range.
        if (Node->Ranges < 0) {
            const bool completed = GroupsAsCompleted(*Node->Task);
            int ranges = 0;
            for (int k = 0; k <= 9; ++k)
                if (MatchesDateRange(*Node->Task, k, FByStart, FLimits, completed)) ranges |= 1 << k;
            Node->Ranges = ranges;
        }
        return (Node->Ranges >> Kind) & 1;
    }
    static bool IsBelow(const TRowNode* Node, const TRowNode* Ancestor) {
        for (const TRowNode* p = Node->Parent; p; p = p->Parent)
            if (p == Ancestor) return true;
        return false;
    }
    TRowNode* First() const { return FRoot ? FRoot->First : nullptr; }
    TRowNode* NextSiblingUp(const TRowNode* Node) const {
        for (const TRowNode* n = Node; n && n != FRoot; n = n->Parent)
            if (n->Next) return n->Next;
        return nullptr;
    }
    TRowNode* Next(const TRowNode* Node) const {
        if (Node->First) return Node->First;
        return NextSiblingUp(Node);
    }
    // Rows under another header all belong to that header's group, so the
    // walk passes over them.
    TRowNode* NextSkippingOtherHeaders(const TRowNode* Node, const TRowNode* Own) const {
        if (IsHeader(Node) && Node != Own) return NextSiblingUp(Node);
        return Next(Node);
    }
    TRowNode* AppendHeader(int Kind, qint32 Day) {
        auto* header = new QStandardItem;
        header->setData(Kind >= 0 ? DateGroupHeaderMark(Kind) : DayGroupHeaderMark, NodeMarkRole);
        if (Kind < 0) header->setData(Day, Qt::UserRole);
        header->setFlags(Qt::ItemIsEnabled);
        header->setCheckable(false);
        QList<QStandardItem*> row{header};
        for (int column = 1; column < FColumns; ++column) {
            auto* cell = new QStandardItem;
            cell->setFlags(Qt::ItemIsEnabled);
            row << cell;
        }
        TRowNode* node = NewNode(std::move(row));
        Append(FRoot, node);
        return node;
    }
    // The nearest ancestor by the parent chain that already lies in this
    // group; the header without one.
    TRowNode* Target(const TRowNode* Node, TRowNode* Header) const {
        if (!FHierarchical) return Header;
        if (FByReference) {
            // The references form a tree: each row names an earlier one.
            for (TRowNode* up = Node->RowParent; up; up = up->RowParent)
                if (IsBelow(up, Header)) return up;
            return Header;
        }
        const TToDo* task = Node->Task;
        QSet<qint64> seen;
        for (qint64 parent = task ? task->idParent() : 0; parent != 0 && !seen.contains(parent);) {
            seen.insert(parent);
            TRowNode* found = FIndex.value(parent, nullptr);
            if (!found) break;
            if (IsBelow(found, Header)) return found;
            const TToDo* up = found->Task;
            parent = up ? up->idParent() : 0;
        }
        return Header;
    }

    QTreeView* FTree;
    QStandardItem* FRootItem;
    bool FHierarchical, FByStart;
    TDateGroupClock FClock;
    TDateRangeLimits FLimits;
    int FColumns = 1;
    bool FLoaded = false;
    bool FByReference = false;

public:
    // The order of the rows below headers and task rows as they go back.
    TDateGroupLess FLess;
    std::deque<TRowNode> FNodes;
    TRowNode* FRoot = nullptr;
    QHash<qint64, TRowNode*> FIndex;
    QHash<TRowNode*, bool> FExpand;
    std::map<qint32, std::vector<TRowNode*>> FBuckets;
    std::vector<qint32> FOpenDays;
};

} // namespace

namespace ToDoDateGroupsInternal {
bool WalkDays = false;
}

TDateGroupClock TDateGroupClock::Current() {
    const TDateTime now = TDateTime::Now();
    return {now, now.DatePart()};
}

std::function<int()>& DateGroupActiveModule() {
    static std::function<int()> active = [] {
        const IMainWindow* main = ShellMainWindow();
        return main ? main->ViewMode() : -1;
    };
    return active;
}

bool ToDoMatchesDateFilter(const TToDo& Task, int Kind, bool ByStart) {
    return ToDoMatchesDateFilter(Task, Kind, ByStart, TDateGroupClock::Current());
}

bool ToDoMatchesDateFilter(const TToDo& Task, int Kind, bool ByStart, const TDateGroupClock& Clock) {
    if (Kind < 0 || Kind > 9) return false;
    return MatchesDateRange(Task, Kind, ByStart, TDateRangeLimits(Clock), GroupsAsCompleted(Task));
}

bool ToDoOnDate(const TToDo& Task, qint32 Day, bool ByStart) {
    return ToDoOnDate(Task, Day, ByStart, TDateGroupClock::Current());
}

bool ToDoOnDate(const TToDo& Task, qint32 Day, bool ByStart, const TDateGroupClock& Clock) {
    if (GroupsAsCompleted(Task)) return false;
    if (ByStart) {
        const double s = Task.StartTime().Value();
        return s != 0 && std::floor(s) == Day;
    }
    const double e = Task.EndTime().Value();
    if (e == 0) return false;
    if (HasTimeOfDay(e)) return e > Clock.Now.Value() && Day <= e && e < Day + 1;
    return std::fabs(e - (Day + 1)) < NoTimeOfDay;
}

bool IsGroupCollapsed(int Kind) {
    if (Kind < 0 || Kind >= 31) return false;
    return (HostSettings().Mask.Get() >> Kind) & 1;
}

void ToggleGroupCollapsed(int Kind) {
    if (Kind < 0 || Kind >= 31) return;
    TIntSetting& mask = HostSettings().Mask;
    mask.Set(mask.Get() ^ (1 << Kind));
}

bool IsDayCollapsed(qint32 Day) {
    // Entries that are no day numbers are passed over.
    return HostSettings().Days.Get().contains(QString::number(Day));
}

void SetDayCollapsed(qint32 Day, bool Collapsed) {
    TListSetting& setting = HostSettings().Days;
    QStringList days = setting.Get();
    const QString text = QString::number(Day);
    if (Collapsed == days.contains(text)) return;
    if (Collapsed) days << text;
    else days.removeAll(text);
    setting.Set(days);
}

void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode) {
    GroupTreeByDate(Tree, Hierarchical, DateMode, TDateGroupClock::Current());
}

void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode, const TDateGroupClock& Clock) {
    GroupTreeByDate(Tree, Hierarchical, DateMode, Clock, TDateGroupLess());
}

namespace {

// The passes of one grouping over rows already taken into the node tree.
void ToDoDateGroupsRun(TGrouping& grouping, int DateMode) {
    const bool noDateFirst = Settings::ToDos::NoDateOnTop.Get();
    if (noDateFirst) grouping.Group(8, 0);
    if (DateMode == 1 || DateMode == 3) {
        for (int kind = 0; kind <= 9; ++kind)
            if (kind != 8 || !noDateFirst) grouping.Group(kind, 0);
        return;
    }
    if (DateMode == 2) grouping.Group(0, 0);
    // Day by day from the smallest open day. A day whose pass places no row
    // (a due time the day test rejects, such as one due exactly now) is not
    // tried again: the search goes on above it, so the repetition ends, and
    // the rejected row stays at the root above the first header.
    if (ToDoDateGroupsInternal::WalkDays) {
        qint32 day = 0;
        double after = -std::numeric_limits<double>::max();
        while (grouping.SmallestOpenDay(day, after))
            if (grouping.Group(-1, day) == 0) after = day;
    } else {
        // The rows bucketed by day in one pass: a pass places exactly the
        // rows of its day, so the days run are the open days as they were.
        grouping.BuildDays();
        for (const qint32 day : grouping.OpenDays()) grouping.GroupDay(day);
    }
    if (!noDateFirst) grouping.Group(8, 0);
    grouping.Group(9, 0);
}

} // namespace

void GroupTreeByDate(QTreeView* Tree, bool Hierarchical, int DateMode, const TDateGroupClock& Clock,
                     const TDateGroupLess& Less) {
    auto* model = Tree ? qobject_cast<QStandardItemModel*>(Tree->model()) : nullptr;
    if (!model) return;
    // No painting while the rows move; resumed also when something throws.
    struct TPaintHold {
        QTreeView* T;
        bool Was;
        ~TPaintHold() { T->setUpdatesEnabled(Was); }
    } hold{Tree, Tree->updatesEnabled()};
    Tree->setUpdatesEnabled(false);
    Tree->setRootIsDecorated(Hierarchical);
    const bool byStart = DateMode == 3 || DateMode == 4;
    TGrouping grouping(Tree, model, Hierarchical, byStart, Clock);
    grouping.FLess = Less;
    grouping.RemoveHeaders();
    if (DateMode <= 0 || DateMode > 4) return;
    // The rows go back into the model in their new places, and the expanded
    // states the moves decided are set, also when something throws.
    struct TApply {
        TGrouping& G;
        ~TApply() {
            G.Store();
            G.ApplyExpanded();
        }
    } apply{grouping};
    grouping.Load();
    grouping.BuildIndex();
    // The headers are the roots.
    Tree->setRootIsDecorated(false);
    ToDoDateGroupsRun(grouping, DateMode);
}

void GroupRowsByDate(QTreeView* Tree, std::vector<TDateGroupRow>& Rows, QStandardItem* Root, int Columns,
                     bool Hierarchical, int DateMode, const TDateGroupClock& Clock,
                     std::vector<std::pair<QStandardItem*, bool>>& Expand) {
    if (!Root) return;
    if (Tree) Tree->setRootIsDecorated(Hierarchical);
    if (DateMode <= 0 || DateMode > 4) {
        // No groups: the rows go where the list says.
        for (size_t i = 0; i < Rows.size(); ++i) {
            TDateGroupRow& row = Rows[i];
            QStandardItem* parent =
                row.Parent >= 0 && size_t(row.Parent) < i ? Rows[size_t(row.Parent)].Row.value(0) : nullptr;
            (parent ? parent : Root)->appendRow(std::move(row.Row));
        }
        return;
    }
    const bool byStart = DateMode == 3 || DateMode == 4;
    TGrouping grouping(Tree, Root, Columns, Hierarchical, byStart, Clock);
    struct TApply {
        TGrouping& G;
        std::vector<std::pair<QStandardItem*, bool>>& Out;
        ~TApply() {
            G.Store();
            G.TakeExpanded(Out);
        }
    } apply{grouping, Expand};
    grouping.LoadRows(Rows);
    if (Tree) Tree->setRootIsDecorated(false);
    ToDoDateGroupsRun(grouping, DateMode);
}
