// The tree views' sort (notes, contact groups, password groups): each row's
// one-level keys, its parent and depth made once per sort, then the rows'
// positions sorted with the tree rule over those keys. The order is the one
// that CompareTreeItemsBy gives, comparison for comparison.
#include "core/items/View.h"

#include "core/items/ItemTables.h"
#include "core/items/ModuleViewsTextKeys_p.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/items/ViewSort_p.h"

#include <QHash>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// What one level of the tree order reads of a row (or of an ancestor of
// one that is not among the rows).
struct TTreeSortNode {
    TVexaItem* Item = nullptr;
    qsizetype Parent = -1;
    int Depth = 0;
    bool Note = false;
    TViewSortKey Title;
    qint64 Index = 0;
    double Created = 0;
    double LastChanged = 0;
    // Notes: the latest stamps of the subtree, and the note tree.
    double TreeCreated = 0;
    double TreeLastChanged = 0;
    qint64 NoteTree = 0;
    quint32 LowId = 0;
};

struct TTreeSortRun {
    qint32 Key = 0;
    std::vector<TTreeSortNode> Nodes;
    const TViewTextKeyMaker* TextKeys = nullptr;
};

// One maker per thread, as CompareTextNatural keeps one collator per thread.
const TViewTextKeyMaker* TreeSortTextKeys() {
    thread_local const std::unique_ptr<TViewTextKeyMaker> maker = TViewTextKeyMaker::Make();
    return maker.get();
}

int TreeSortDates(double A, double B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

// TreeCompareOneLevel over the nodes' keys.
int TreeSortCompareLevel(TTreeSortRun& Run, qsizetype A, qsizetype B) {
    TTreeSortNode& a = Run.Nodes[size_t(A)];
    TTreeSortNode& b = Run.Nodes[size_t(B)];
    int r = 0;
    const bool notes = a.Note && b.Note;
    switch (std::abs(Run.Key)) {
    case 2:
        break;
    case 3:
        if (a.Title.KeyPending) ViewMakeTextKey(*Run.TextKeys, a.Title);
        if (b.Title.KeyPending) ViewMakeTextKey(*Run.TextKeys, b.Title);
        r = ViewCompareSortKeys(a.Title, b.Title);
        break;
    case 4:
        r = notes ? TreeSortDates(b.TreeCreated, a.TreeCreated) : TreeSortDates(b.Created, a.Created);
        break;
    default:
        r = TView::CompareNumbers(a.Index, b.Index);
        break;
    }
    if (r == 0) {
        if (notes)
            r = a.NoteTree != b.NoteTree ? TView::CompareNumbers(a.NoteTree, b.NoteTree)
                                         : TreeSortDates(b.TreeLastChanged, a.TreeLastChanged);
        else
            r = TreeSortDates(b.LastChanged, a.LastChanged);
    }
    if (r == 0) r = qint32(a.LowId - b.LowId);
    if (Run.Key >= 0) return r;
    return r == std::numeric_limits<qint32>::min() ? 1 : -r;
}

int TreeSortCompareRows(TTreeSortRun& Run, qsizetype A, qsizetype B) {
    if (A == B) return 0;
    auto ancestorAt = [&Run](qsizetype Node, int Depth, int Level) {
        for (; Node >= 0 && Depth > Level; --Depth)
            Node = Run.Nodes[size_t(Node)].Parent;
        return Node;
    };
    return ViewCompareTreeLevels(A, Run.Nodes[size_t(A)].Depth, B, Run.Nodes[size_t(B)].Depth, qsizetype(-1),
                                 ancestorAt, [&Run](qsizetype a, qsizetype b) {
                                     return TreeSortCompareLevel(Run, a, b);
                                 });
}

} // namespace

void TTreeView::Sort() {
    TVexaItemList* list = GetDataList();
    if (!list || list->Count() < 2) return;
    CheckSortFields();
    TTreeSortRun run;
    run.Key = DefSortField();
    if (!SortFields().isEmpty()) run.Key = ViewSortLevel(SortFields().first());
    run.TextKeys = TreeSortTextKeys();

    const qsizetype n = list->Count();
    // Looped parent data is mended by the depth's walk (GetLevel) before
    // any row's place is taken.
    for (qsizetype i = 0; i < n; ++i)
        list->Get(i)->GetLevel();

    QHash<const TVexaItem*, qsizetype> nodeOf;
    nodeOf.reserve(n);
    run.Nodes.reserve(size_t(n));
    bool anyNote = false;
    auto addNode = [&](TVexaItem* item) {
        TTreeSortNode node;
        node.Item = item;
        node.Depth = item->GetLevel();
        node.Note = item->ItemType() == itNote;
        anyNote = anyNote || node.Note;
        if (std::abs(run.Key) == 3) {
            node.Title.IsText = true;
            node.Title.Text = item->Subject();
            node.Title.KeyPending = run.TextKeys != nullptr;
        }
        node.Index = item->Index();
        node.Created = item->Created().Value();
        node.LastChanged = item->LastChanged().Value();
        node.TreeCreated = node.Created;
        node.TreeLastChanged = node.LastChanged;
        node.LowId = quint32(quint64(item->idItem()));
        nodeOf.insert(item, qsizetype(run.Nodes.size()));
        run.Nodes.push_back(std::move(node));
    };
    for (qsizetype i = 0; i < n; ++i)
        addNode(list->Get(i));
    // Parents, with the ancestors the list does not hold as nodes of their own.
    for (qsizetype k = 0; k < qsizetype(run.Nodes.size()); ++k) {
        TVexaItem* parent = run.Nodes[size_t(k)].Item->GetParent();
        if (!parent) continue;
        auto it = nodeOf.constFind(parent);
        qsizetype p = 0;
        if (it != nodeOf.constEnd()) {
            p = it.value();
        } else {
            p = qsizetype(run.Nodes.size());
            addNode(parent);
        }
        run.Nodes[size_t(k)].Parent = p;
    }

    if (anyNote) {
        // The subtree stamps: each row's own go up its ancestor chain, one
        // pass instead of a walk over the whole list per comparison.
        const qsizetype nodes = qsizetype(run.Nodes.size());
        for (qsizetype k = 0; k < nodes; ++k) {
            const TTreeSortNode& node = run.Nodes[size_t(k)];
            if (k >= n) {
                // An ancestor outside the list: its subtree as the item reads it.
                TTreeSortNode& outside = run.Nodes[size_t(k)];
                outside.TreeCreated = outside.Item->GetTreeCreated().Value();
                outside.TreeLastChanged = outside.Item->GetTreeLastChanged().Value();
                continue;
            }
            const double created = node.Created;
            const double changed = node.LastChanged;
            qsizetype p = node.Parent;
            for (int depth = node.Depth; p >= 0 && depth > 0; --depth) {
                TTreeSortNode& up = run.Nodes[size_t(p)];
                if (p < n && IsHierarchicalKind(up.Item->ItemType())) {
                    up.TreeCreated = std::max(up.TreeCreated, created);
                    up.TreeLastChanged = std::max(up.TreeLastChanged, changed);
                }
                p = up.Parent;
            }
        }
        for (TTreeSortNode& node : run.Nodes)
            if (node.Note) node.NoteTree = TreeItemNoteTree(*node.Item);
    }

    std::vector<qsizetype> order(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k)
        order[size_t(k)] = k;
    auto compare = [&](qsizetype a, qsizetype b) {
        return TreeSortCompareRows(run, order[size_t(a)], order[size_t(b)]);
    };
    auto exchange = [&](qsizetype a, qsizetype b) { std::swap(order[size_t(a)], order[size_t(b)]); };
    ViewQuickSort(0, n - 1, compare, exchange);
    ViewApplyOrder(order, [list](qsizetype a, qsizetype b) { list->Exchange(a, b); });
}
