#pragma once
// The groups tree of the passwords window: the all-entries node, one node
// per group under its parent, and the add row, over a node model whose
// nodes carry the groups of the window's group view. It keeps the tree's
// state (loading, last group, ids to select, count cache) and answers the
// rules the window's handlers ask: counts, drops, renames, the double-click
// guard and the sort commands. The view owns the groups; the tree owns its
// model.

#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QTreeView;
class TNodeTreeModel;
class TPassGroup;
class TPassGroupView;
class TVexaItemList;

// The add row's mark.
constexpr int nmPassGroupAddRow = 100;

class TPassGroupsTree {
public:
    TPassGroupsTree(TPassGroupView& View, QTreeView& Tree);
    ~TPassGroupsTree();
    TPassGroupsTree(const TPassGroupsTree&) = delete;
    TPassGroupsTree& operator=(const TPassGroupsTree&) = delete;

    // Rebuilds the tree from the database: every group under its parent, a
    // group whose parent is missing, hidden or part of a cycle under the
    // all-entries node; then the add row. Selects FGrSelectedID's groups,
    // else the all-entries node.
    void LoadGroupsTree();
    // Whether the tree was built from the database once (the first data
    // update builds it: a refresh at the first showing would read the groups
    // a second time).
    bool GroupsRead() const { return FGroupsRead; }

    QModelIndex AllEntriesNode() const;
    QModelIndex AddRowNode() const;
    static bool IsAddNewNode(const QModelIndex& Node);
    static TPassGroup* GroupOf(const QModelIndex& Node);
    QModelIndex NodeOfGroup(qint64 idGroup) const;
    // The focused node's group; none for the all-entries node or the add row.
    TPassGroup* GetFocusedGroup() const;

    // The count beside a node ("" for 0, the add row, or ShowCount off):
    // the group's own live members, all live entries for the all-entries node.
    // IfKnown (the paint) asks the database for no count: one not known yet
    // is counted for the shown nodes just after the paint, which then shows
    // it, so the entries are not held up by them.
    QString StaticText(const QModelIndex& Node, bool IfKnown = false);
    void ClearCounts() { FItemCounts.clear(); }
    // The counts known now, by node, for ShownCountsChanged.
    using TKnownCounts = QHash<QString, int>;
    TKnownCounts KnownCounts() const { return FItemCounts; }
    // The nodes in sight whose count as the paint shows it (a count not
    // known shows none) differs between the counts Before and now.
    std::vector<QModelIndex> ShownCountsChanged(const TKnownCounts& Before) const;
    // The known counts from the window's entries (every live entry, as
    // the database counts them) and the groups' members (read once for a
    // group not read yet), without a count of the database.
    void CountFromList(TVexaItemList& Entries);
    // While the entries are read for the first time the paint counts
    // nothing: that read's end clears the counts, which would then be read
    // again. Releasing counts the shown nodes after the next paint.
    void HoldCounts(bool Hold);
    bool CountsHeld() const { return FCountsHeld; }

    // Where a drop lands relative to the target node.
    enum class TDropAt { OnNode, Above, Below };
    // Groups dragged inside the tree: refused when the all-entries node is
    // dragged or no group is; else the target must be a group, not a
    // dragged one nor below one.
    bool CanDropGroups(const std::vector<QModelIndex>& Dragged, const QModelIndex& Target) const;
    // Entries dropped onto the tree: only onto a group.
    bool CanDropEntries(const QModelIndex& Target, TDropAt At) const;

    // The selected groups dropped at Target (CanDropGroups said yes): onto a
    // group they become its last children; above or below one they take
    // their place there and the order becomes the manual one. All groups
    // are stored; the refresh rebuilds the tree.
    void DropGroups(const QModelIndex& Target, TDropAt At);

    // Entries dropped onto Target: out of Source (the focused group; none
    // for the all-entries node or with Ctrl held, which copies) and into
    // Target; both store their members. Identifiers that are no number are
    // dropped.
    static void DropEntriesOnGroup(TPassGroup& Target, TPassGroup* Source, const QStringList& EntryIDs);

    // Deletes the selected groups with their descendants, leaving out those
    // that are read-only or hold a read-only one: text 235 asks when all go,
    // 245 when some stay, 215 says none can. True when groups were deleted
    // (GroupsChanged is then set and FGrSelectedID names the group to focus).
    bool GrDeleteMIClick();
    bool GroupsChanged = false;

    // The add row's edit accepted: a new group of that name, a child of
    // FLastGroup when there is one (which is then expanded), stored,
    // selected and the tree rebuilt. Empty or blank text creates nothing;
    // answers the new group's id or 0.
    qint64 CommitAddGroup(const QString& Text);

    // The in-place rename: empty or blank text keeps the name; false then,
    // or when the group may not be changed.
    bool RenameGroup(TPassGroup& Group, const QString& Text);

    // A double click acts only when more than 1000 ms passed since the last
    // expand, collapse or handled double click; records the time when it acts.
    bool DoubleClickAllowed();
    void NodeExpandedOrCollapsed();
    static constexpr qint64 DoubleClickGuardMs = 1000;
    // Milliseconds since start-up; tests give their own clock.
    std::function<qint64()> Clock;

    // The sort commands: name, last changed and created flip their sign on
    // a second use; the custom order is 0. The tree is sorted again.
    void SortBy(int Field);
    // The four sort items' captions in order (name, modified, created,
    // custom) with the arrow on the checked one, and its position.
    QStringList SortCaptions(int& Checked) const;

    TNodeTreeModel& Model() const { return *FModel; }
    QTreeView& Tree() const { return *FTree; }

    bool FGroupsLoading = false;
    bool FGroupActive = false;
    TPassGroup* FLastGroup = nullptr;
    QStringList FGrSelectedID;
    // Where the tree's scroll offset is kept between rebuilds and windows:
    // taken before a rebuild of a filled tree and restored after it.
    int* ListOffset = nullptr;
    // Held while the program runs.
    static bool AllEntriesExpanded;

private:
    TPassGroupView* FView;
    QTreeView* FTree;
    TNodeTreeModel* FModel;
    QHash<QString, int> FItemCounts;
    // Counts the shown nodes after a paint that lacked some.
    std::unique_ptr<QTimer> FCountTimer;
    bool FCountsHeld = false;
    bool FGroupsRead = false;
    void CountShownNodes();
    // The key of a node's count ("" for a node without one) and its text
    // among Counts.
    QString CountKey(const QModelIndex& Node) const;
    static QString CountTextIn(const TKnownCounts& Counts, const QString& Key);
    qint64 FLastTick = -1;
};
