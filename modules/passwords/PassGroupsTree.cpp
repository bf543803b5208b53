/*
 * Keeps a QTreeView in step with the groups of a TPassGroupView and carries out the edits made in
 * it. LoadGroupsTree is the hub: it reads the groups again, sorts them parents first, fills the
 * model in one reset and then restores expansion, selection and scroll position. Adding and
 * sorting end in that rebuild, while a rename patches its one node, and a delete or drop leaves
 * the rebuild to the caller. Between rebuilds the selection travels as identifiers in
 * FGrSelectedID. Counts live in a cache keyed by group identifier, with 0 for all entries, which a
 * rebuild empties and a single-shot timer fills for the nodes in sight.
 */
#include "modules/passwords/PassGroupsTree.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

// Static, so one state serves every tree of this class; LoadGroupsTree applies it to the
// all-entries node at the end of each rebuild.
bool TPassGroupsTree::AllEntriesExpanded = true;

namespace {

// The clock starts at the first call, so the value means nothing by itself; DoubleClickAllowed
// uses only differences between two readings.
qint64 PassGroupsTreeUptime() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Puts the groups into the view's tree order: ancestors before
// descendants, siblings by the view's comparison. Each parent's children
// are sorted alone, which is all the tree needs; a sort of the whole list
// compares groups of different branches through their ancestors, many
// times over. Groups caught in a cycle keep their list order at the end.
void PassGroupsTreeSort(TPassGroupView& View, TPassGroupList& Groups) {
    const qsizetype count = Groups.Count();
    if (count < 2) return;
    QHash<qint64, TPassGroup*> byID;
    byID.reserve(count);
    for (qsizetype i = 0; i < count; ++i) byID.insert(Groups.Get(i)->idItem(), Groups.Get(i));
    QHash<qint64, std::vector<TPassGroup*>> children;
    std::vector<TPassGroup*> roots;
    for (qsizetype i = 0; i < count; ++i) {
        TPassGroup* group = Groups.Get(i);
        const qint64 parent = group->idParent();
        // A group that names itself as parent, or a parent not in the list, starts a branch of its
        // own. Without this neither it nor its descendants would be reached by the walk below.
        if (parent == group->idItem() || !byID.contains(parent)) roots.push_back(group);
        else children[parent].push_back(group);
    }
    const auto before = [&View](TPassGroup* A, TPassGroup* B) { return View.CompareItem(A, B) < 0; };
    std::vector<TPassGroup*> order;
    order.reserve(size_t(count));
    QSet<const TPassGroup*> placed;
    placed.reserve(count);
    std::sort(roots.begin(), roots.end(), before);
    // The stack is filled in reverse so that the first sibling is popped first. A popped group's
    // children go on top of its remaining siblings, which yields each branch complete before the
    // next: roots A and B with A's child C come out as A, C, B.
    std::vector<TPassGroup*> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        TPassGroup* group = pending.back();
        pending.pop_back();
        order.push_back(group);
        placed.insert(group);
        const auto kids = children.find(group->idItem());
        if (kids == children.end()) continue;
        std::sort(kids->begin(), kids->end(), before);
        pending.insert(pending.end(), kids->rbegin(), kids->rend());
    }
    // Groups in a cycle hang below no root, so the walk never reached them. They are appended here
    // because the exchange loop needs an order with one place for each group of the list.
    for (qsizetype i = 0; i < count; ++i)
        if (!placed.contains(Groups.Get(i))) order.push_back(Groups.Get(i));
    // The list is permuted by exchanges alone, and this map follows where each group currently
    // sits, which saves a search per step. With B, C, A in the list and A, B, C wanted, the first
    // step swaps A and B to give A, C, B and records B at 2; the second step finds B there and
    // swaps it with C.
    QHash<const TPassGroup*, qsizetype> at;
    at.reserve(count);
    for (qsizetype i = 0; i < count; ++i) at.insert(Groups.Get(i), i);
    for (qsizetype i = 0; i < count; ++i) {
        TPassGroup* wanted = order[size_t(i)];
        const qsizetype from = at.value(wanted);
        if (from == i) continue;
        TPassGroup* displaced = Groups.Get(i);
        Groups.Exchange(i, from);
        at[displaced] = from;
        at[wanted] = i;
    }
}

} // namespace

TPassGroupsTree::TPassGroupsTree(TPassGroupView& View, QTreeView& Tree)
    : Clock(PassGroupsTreeUptime), FView(&View), FTree(&Tree), FModel(new TNodeTreeModel(1, &Tree)) {
    // Renames and the add row are edited in place; the window's editor
    // factory says which nodes may be.
    FModel->SetEditable(true);
    FTree->setModel(FModel);
    FTree->setHeaderHidden(true);
    // Several groups can be selected at once; the delete, the drop and the restored selection all
    // work on a set of nodes.
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// The QTreeView must outlive this object, since it is used here. The timer goes first because its
// slot calls back into this object, and the model is detached only if the view still shows this
// one.
TPassGroupsTree::~TPassGroupsTree() {
    FCountTimer.reset();
    if (FTree->model() == FModel) FTree->setModel(nullptr);
}

void TPassGroupsTree::LoadGroupsTree() {
    FItemCounts.clear();
    // Stays set until selection and scroll position are restored, so a handler can tell the
    // changes made by the rebuild from the user's own.
    FGroupsLoading = true;
    QScrollBar* bar = FTree->verticalScrollBar();
    // A filled tree has at least two top-level rows, the all-entries node and the add row. Before
    // the first fill there are fewer, and the offset handed in from elsewhere must not be
    // overwritten by the empty tree's scroll position.
    if (ListOffset && FModel->rowCount() > 1) *ListOffset = bar->value();
    TPassGroupList& groups = FView->Groups();
    groups.LoadAll();
    FGroupsRead = true;
    PassGroupsTreeSort(*FView, groups);
    // One reset for the whole tree: the view lays it out once, not once per
    // node. The indexes kept here are plain ones, valid after the fill.
    FModel->BeginFill();
    // Must be the first top-level node, as the add row must be the last: AllEntriesNode and
    // AddRowNode find them by position alone.
    const QModelIndex all = FModel->AddNode({}, {}, nmItem, {GetLangStr(6801)});
    const bool hidePrivate = HidePrivateInModule[miPasswords];
    QHash<qint64, QModelIndex> nodes;
    nodes.reserve(groups.Count());
    std::vector<QModelIndex> expanded;
    const auto add = [&](TPassGroup* group, const QModelIndex& under) {
        const QModelIndex node = FModel->AddNode(under, {group, nullptr}, nmItem, {group->Subject()});
        nodes.insert(group->idItem(), node);
        if (group->Expanded()) expanded.push_back(node);
    };
    // Parents come first in the view's order; a group whose parent is not
    // placed yet waits for a second pass, and what never finds its parent
    // (missing, hidden, or part of a cycle) goes under the all-entries node.
    std::vector<TPassGroup*> later;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        TPassGroup* group = groups.Get(i);
        // A hidden group gets no entry in nodes, so its children find no parent and end up in
        // later.
        if (hidePrivate && group->GetStatus() == isPrivate) continue;
        if (group->idParent() == 0) {
            add(group, all);
            continue;
        }
        const auto parent = nodes.constFind(group->idParent());
        if (parent == nodes.constEnd()) later.push_back(group);
        else add(group, *parent);
    }
    // Each round places the groups whose parent got a node in the meantime, and the loop ends with
    // the first round that places none. A cycle of two groups waiting for each other therefore
    // cannot keep it running.
    bool placed = true;
    while (placed && !later.empty()) {
        placed = false;
        for (auto it = later.begin(); it != later.end();) {
            const auto parent = nodes.constFind((*it)->idParent());
            if (parent == nodes.constEnd()) {
                ++it;
                continue;
            }
            add(*it, *parent);
            it = later.erase(it);
            placed = true;
        }
    }
    // If group 5 is hidden, its child 7 and 7's child 9 are both still waiting here, and both
    // become direct children of the all-entries node.
    for (TPassGroup* group : later) add(group, all);
    FModel->AddNode({}, {}, nmPassGroupAddRow, {QStringLiteral(" +  ") + GetLangStr(3970)});
    FModel->EndFill();
    // Expansion waits until the fill is over because a model reset makes the view forget which
    // nodes were expanded.
    for (const QModelIndex& node : expanded) FTree->setExpanded(node, true);
    FTree->setExpanded(all, AllEntriesExpanded);
    QItemSelectionModel* selection = FTree->selectionModel();
    QItemSelection wanted;
    QModelIndex focus;
    // Identifiers without a node, such as those of deleted or hidden groups, are passed over. The
    // last one found gets the focus.
    for (const QString& id : FGrSelectedID) {
        const auto node = nodes.constFind(id.toLongLong());
        if (node == nodes.constEnd()) continue;
        wanted.select(*node, *node);
        focus = *node;
    }
    if (!focus.isValid()) {
        focus = all;
        wanted.select(all, all);
    }
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the focus without touching the selection; otherwise a restored selection of
    // several groups could shrink to the focused one.
    selection->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    if (ListOffset && *ListOffset > 0) {
        // The scroll range follows the new rows only after a layout.
        FTree->doItemsLayout();
        bar->setValue(*ListOffset);
    }
    FGroupsLoading = false;
}

QModelIndex TPassGroupsTree::AllEntriesNode() const {
    return FModel->index(0, 0);
}

QModelIndex TPassGroupsTree::AddRowNode() const {
    return FModel->index(FModel->rowCount() - 1, 0);
}

bool TPassGroupsTree::IsAddNewNode(const QModelIndex& Node) {
    return Node.isValid() && NodeMark(Node) == nmPassGroupAddRow;
}

// Null also for the all-entries node, which carries no item. Callers that must tell it from the
// add row or an invalid index check for those separately.
TPassGroup* TPassGroupsTree::GroupOf(const QModelIndex& Node) {
    if (!Node.isValid() || IsAddNewNode(Node)) return nullptr;
    return static_cast<TPassGroup*>(NodeObject(Node).Item);
}

// Searches depth first through the whole model, so the cost grows with the number of groups. An
// invalid index means that the group has no node, for example because it is private and hidden.
QModelIndex TPassGroupsTree::NodeOfGroup(qint64 idGroup) const {
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int row = 0; row < FModel->rowCount(parent); ++row) {
            const QModelIndex node = FModel->index(row, 0, parent);
            if (TPassGroup* g = GroupOf(node); g && g->idItem() == idGroup) return node;
            if (const QModelIndex inner = find(node); inner.isValid()) return inner;
        }
        return {};
    };
    return find({});
}

TPassGroup* TPassGroupsTree::GetFocusedGroup() const {
    return GroupOf(FTree->currentIndex());
}

// An empty result has several meanings: no count belongs here, the count is 0, or it is not known
// yet. Without IfKnown a missing count is read from the database at once and cached, even while
// counts are held; with IfKnown the cache is only read.
QString TPassGroupsTree::StaticText(const QModelIndex& Node, bool IfKnown) {
    if (!Settings::Passwords::ShowCount || !Node.isValid() || IsAddNewNode(Node)) return {};
    TPassGroup* group = GroupOf(Node);
    if (!group && Node != AllEntriesNode()) return {};
    const qint64 id = group ? group->idItem() : 0;
    const QString key = QString::number(id);
    auto it = FItemCounts.constFind(key);
    if (it == FItemCounts.constEnd() && IfKnown && FCountsHeld) return {};
    if (it == FItemCounts.constEnd() && IfKnown) {
        if (!FCountTimer) {
            FCountTimer = std::make_unique<QTimer>();
            FCountTimer->setSingleShot(true);
            FCountTimer->setInterval(0);
            QObject::connect(FCountTimer.get(), &QTimer::timeout, FTree, [this] { CountShownNodes(); });
        }
        // Starting a running timer restarts it, so a paint that misses twenty counts still leads
        // to one run of CountShownNodes, after control is back in the event loop.
        FCountTimer->start();
        return {};
    }
    if (it == FItemCounts.constEnd()) it = FItemCounts.insert(key, CountPassEntries(FView->DB(), id));
    return *it == 0 ? QString() : QString::number(*it);
}

QString TPassGroupsTree::CountKey(const QModelIndex& Node) const {
    if (!Settings::Passwords::ShowCount || !Node.isValid() || IsAddNewNode(Node)) return {};
    TPassGroup* group = GroupOf(Node);
    if (!group && Node != AllEntriesNode()) return {};
    return QString::number(group ? group->idItem() : 0);
}

QString TPassGroupsTree::CountTextIn(const TKnownCounts& Counts, const QString& Key) {
    if (Key.isEmpty()) return {};
    const auto it = Counts.constFind(Key);
    // Unknown and 0 give the same text, so ShownCountsChanged does not report a node whose count
    // goes from unknown to 0.
    return it == Counts.constEnd() || *it == 0 ? QString() : QString::number(*it);
}

std::vector<QModelIndex> TPassGroupsTree::ShownCountsChanged(const TKnownCounts& Before) const {
    std::vector<QModelIndex> changed;
    const int height = FTree->viewport()->height();
    // Walks down from the topmost row in sight and stops at the first one below the viewport, so
    // the cost depends on the window's height and not on the number of groups.
    for (QModelIndex n = FTree->indexAt(QPoint(1, 1)); n.isValid(); n = FTree->indexBelow(n)) {
        if (FTree->visualRect(n).top() > height) break;
        const QString key = CountKey(n);
        if (CountTextIn(Before, key) != CountTextIn(FItemCounts, key)) changed.push_back(n);
    }
    return changed;
}

// Refreshes only counts already in the cache; a group never counted stays unknown, and a key whose
// group is gone is removed. A group with members 4, 7 and 9 gets 2 when Entries holds only 4 and
// 9. A copy taken earlier through KnownCounts keeps its old values for the comparison.
void TPassGroupsTree::CountFromList(TVexaItemList& Entries) {
    for (auto it = FItemCounts.begin(); it != FItemCounts.end();) {
        const qint64 id = it.key().toLongLong();
        if (id == 0) {
            *it = int(Entries.Count());
            ++it;
            continue;
        }
        auto* group = static_cast<TPassGroup*>(FView->Groups().FindItem(id));
        if (!group) {
            it = FItemCounts.erase(it);
            continue;
        }
        // A group's members are read once, on the first merge that counts it.
        int members = 0;
        for (const QString& entry : group->GetPassEntries())
            if (Entries.FindItem(entry.toLongLong())) ++members;
        *it = members;
        ++it;
    }
}

void TPassGroupsTree::HoldCounts(bool Hold) {
    if (FCountsHeld == Hold) return;
    FCountsHeld = Hold;
    // The repaint asks for the missing counts again, and that request starts the timer which was
    // held back until now.
    if (!Hold) FTree->viewport()->update();
}

void TPassGroupsTree::CountShownNodes() {
    // Checked again here because the timer fires later than the paint that started it: by then the
    // tree may be hidden, the database closed or the counts held.
    if (FCountsHeld || !Settings::Passwords::ShowCount || !FTree->isVisible() || !FView->DB().Connected()) return;
    const int height = FTree->viewport()->height();
    for (QModelIndex n = FTree->indexAt(QPoint(1, 1)); n.isValid(); n = FTree->indexBelow(n)) {
        if (FTree->visualRect(n).top() > height) break;
        // Called for its effect on the cache; the repaint after the loop shows the text.
        StaticText(n);
    }
    FTree->viewport()->update();
}

bool TPassGroupsTree::CanDropGroups(const std::vector<QModelIndex>& Dragged, const QModelIndex& Target) const {
    bool anyGroup = false;
    for (const QModelIndex& node : Dragged) {
        if (node == AllEntriesNode()) return false;
        if (GroupOf(node)) anyGroup = true;
    }
    if (!anyGroup) return false;
    // A group node lies below the top level; the all-entries node and the
    // add row do not.
    if (!GroupOf(Target) || !Target.parent().isValid()) return false;
    // Climbs from the target to the top level, so a group can land neither on itself nor inside
    // its own branch. Dragging 5 onto its child 8 is refused when the climb reaches 5; accepting
    // it would make a cycle.
    for (const QModelIndex& node : Dragged)
        for (QModelIndex at = Target; at.isValid(); at = at.parent())
            if (at == node) return false;
    return true;
}

bool TPassGroupsTree::CanDropEntries(const QModelIndex& Target, TDropAt At) const {
    return At == TDropAt::OnNode && GroupOf(Target) && Target.parent().isValid();
}

void TPassGroupsTree::DropGroups(const QModelIndex& Target, TDropAt At) {
    const int place = At == TDropAt::Above ? 1 : At == TDropAt::OnNode ? 2 : 3;
    MoveSelectedToDropTarget(FTree, Target, place, true);
    // Only a drop between groups sets an order by hand. Sort field 0 must go with the stored
    // positions, or the next rebuild would sort the groups by the former field again. A drop onto
    // a group leaves the sorting as it is.
    if (At != TDropAt::OnNode) {
        FView->SetSortField(0);
        FView->SetModified(true);
        StoreNodeIndexes(FTree);
    }
    FView->Groups().Store(false);
}

void TPassGroupsTree::DropEntriesOnGroup(TPassGroup& Target, TPassGroup* Source, const QStringList& EntryIDs) {
    // Back on the group they came from, the entries stay as they are and nothing is stored.
    if (Source == &Target) return;
    for (const QString& id : EntryIDs) {
        if (Source) Source->DeletePassEntry(id);
        Target.AddPassEntry(id);
    }
    if (Source) Source->StorePassEntries(false);
    Target.StorePassEntries(false);
}

bool TPassGroupsTree::GrDeleteMIClick() {
    TPassGroupList& groups = FView->Groups();
    const QStringList all = GetSelectedIDList(FTree, &groups, 0);
    if (all.isEmpty()) return false;
    // The two lists differ as soon as one selected group or descendant has to stay. If 3, 4 and 5
    // are selected and only 3 and 5 may go, the question is text 245 and the deletion gets "3,5".
    const QStringList deletable = GetSelectedIDList(FTree, &groups, 2);
    int answer = IDNO;
    if (deletable != all) {
        if (deletable.isEmpty()) {
            ShowMessageBox(GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return false;
        }
        answer = ShowMessageBox(GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION);
    } else
        answer = ShowMessageBox(GetLangStr(235), GetLangStr(82), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return false;
    // Read before the deletion, while the node still stands for its group. If that group is itself
    // deleted, the next rebuild finds no node for it and falls back to the all-entries node.
    const qint64 focus = GetFocusedItem(FTree);
    FGrSelectedID = focus ? QStringList{QString::number(focus)} : QStringList();
    // Groups never go to the trash.
    groups.DeleteItems(deletable.join(u','), false, false);
    GroupsChanged = true;
    return true;
}

qint64 TPassGroupsTree::CommitAddGroup(const QString& Text) {
    if (Text.trimmed().isEmpty()) return 0;
    TPassGroupList& groups = FView->Groups();
    TPassGroup* group = groups.AddNew();
    group->SetTitle(Text.trimmed());
    // The parent's expanded state is stored before the rebuild, which reads the groups again, so
    // the new child is in view. Without FLastGroup the new group gets no parent here.
    if (FLastGroup) {
        FLastGroup->SetExpanded(true);
        FLastGroup->Store(false);
        group->SetidParent(FLastGroup->idItem());
    }
    group->Store(false);
    const qint64 id = group->idItem();
    FGrSelectedID = {QString::number(id)};
    FView->SetSelectedID(id);
    // The parent serves for one group only; the next add needs FLastGroup to be set anew.
    FLastGroup = nullptr;
    LoadGroupsTree();
    return id;
}

bool TPassGroupsTree::RenameGroup(TPassGroup& Group, const QString& Text) {
    // The group dialog refuses empty names; so does the in-place edit.
    if (Text.trimmed().isEmpty() || Group.GetReadOnly()) return false;
    Group.SetTitle(Text);
    Group.Store(false);
    // The node takes its text from Subject, as in the rebuild, and stays in its place; a name that
    // now sorts elsewhere moves only with the next LoadGroupsTree.
    if (const QModelIndex node = NodeOfGroup(Group.idItem()); node.isValid())
        FModel->setData(node, Group.Subject(), Qt::EditRole);
    return true;
}

bool TPassGroupsTree::DoubleClickAllowed() {
    const qint64 now = Clock();
    // After an expand at 5000, a double click at 6000 is still refused and one at 6001 acts. A
    // refused click does not record its time, so repeated clicking does not prolong the wait. A
    // negative FLastTick means nothing has happened yet.
    if (FLastTick >= 0 && now - FLastTick <= DoubleClickGuardMs) return false;
    FLastTick = now;
    return true;
}

void TPassGroupsTree::NodeExpandedOrCollapsed() {
    FLastTick = Clock();
}

void TPassGroupsTree::SortBy(int Field) {
    const int current = FView->SortField();
    // Field 3 gives 3, then -3, then 3 again, while a change to another field starts with its
    // positive sign. 0 has no direction and stays 0.
    FView->SetSortField(Field != 0 && current == Field ? -Field : Field);
    FView->SetModified(true);
    // The rebuild selects what FGrSelectedID names, so the focused group is put there for its
    // duration and the former list is put back afterwards.
    const QStringList keep = FGrSelectedID;
    if (TPassGroup* focused = GetFocusedGroup()) FGrSelectedID = {QString::number(focused->idItem())};
    LoadGroupsTree();
    FGrSelectedID = keep;
}

QStringList TPassGroupsTree::SortCaptions(int& Checked) const {
    QStringList captions = {GetLangStr(405), GetLangStr(406), GetLangStr(2801), GetLangStr(533)};
    const int field = FView->SortField();
    const int magnitude = field < 0 ? -field : field;
    // Fields 3, 2 and 4 map to positions 0, 1 and 2; all others count as the custom order, which
    // gets no arrow.
    Checked = magnitude == 3 ? 0 : magnitude == 2 ? 1 : magnitude == 4 ? 2 : 3;
    if (Checked < 3) {
        // The arrow's sense is reversed for the two dates: the name points up with a positive
        // field, modified and created with a negative one. Field -2 thus checks position 1 with an
        // arrow up.
        const bool up = (field == 3) || field == -2 || field == -4;
        captions[Checked] += up ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    return captions;
}
