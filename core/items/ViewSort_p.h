#pragma once
// The one quicksort of the views and their chained comparison, for any kind
// of row. Orders of the views are not all strict weak orders (some fields
// leave rows without a value equal to every other), hence the bounded sort.
// Included by the views' sources only.

#include "core/platform/VexaError.h"
#include "core/utils/BoundedSort.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <vector>

// Sorts positions L..R with the program's bounded quicksort. Compare(i, j)
// compares the rows at two positions, Exchange(i, j) swaps them. Not stable.
template <class TCompare, class TExchange>
void ViewQuickSort(qsizetype L, qsizetype R, TCompare& Compare, TExchange& Exchange) {
    BoundedQuickSort(L, R, Compare, Exchange);
}

// The positions' order after ViewQuickSort over Count rows whose leading
// keys were read once: Width numbers a row, row after row in Keys. Two rows
// compare by their keys in order, ascending, the first difference deciding
// (numbers that are neither less nor greater count as equal); rows with all
// keys equal go to CompareRows(a, b) with the rows' positions before the sort.
// The quicksort runs on the compact keys, so where the keys decide as
// CompareRows would, the order is the one the plain sort gives. Order[k] is
// the position, before, of the row that goes to position k.
template <class TCompareRows>
std::vector<qsizetype> ViewKeyedOrder(std::vector<double>& Keys, int Width, qsizetype Count,
                                      TCompareRows&& CompareRows) {
    std::vector<qsizetype> at(static_cast<size_t>(Count));
    for (qsizetype k = 0; k < Count; ++k)
        at[size_t(k)] = k;
    const size_t w = size_t(Width);
    auto compare = [&](qsizetype a, qsizetype b) {
        const double* ka = Keys.data() + size_t(a) * w;
        const double* kb = Keys.data() + size_t(b) * w;
        for (size_t k = 0; k < w; ++k) {
            if (ka[k] < kb[k]) return -1;
            if (ka[k] > kb[k]) return 1;
        }
        return CompareRows(at[size_t(a)], at[size_t(b)]);
    };
    auto exchange = [&](qsizetype a, qsizetype b) {
        std::swap(at[size_t(a)], at[size_t(b)]);
        std::swap_ranges(Keys.data() + size_t(a) * w, Keys.data() + size_t(a + 1) * w, Keys.data() + size_t(b) * w);
    };
    if (Count > 1) BoundedQuickSort(qsizetype(0), Count - 1, compare, exchange);
    return at;
}

// A sort level as a number; raises EConvertError for one that is none.
inline qint32 ViewSortLevel(const QString& Entry) {
    bool ok = false;
    const qint32 v = Entry.trimmed().toInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Entry));
    return v;
}

// The sort levels in order (a negative level negated), then Chain
// ascending: the first non-zero result of CompareField(idField).
template <class TCompareField>
int ViewCompareLevels(const QStringList& SortFields, const std::vector<qint32>& Chain, TCompareField&& CompareField) {
    for (const QString& entry : SortFields) {
        const qint32 f = ViewSortLevel(entry);
        const int r = CompareField(std::abs(f));
        if (r != 0) return f < 0 ? -r : r;
    }
    for (const qint32 f : Chain) {
        const int r = CompareField(f);
        if (r != 0) return r;
    }
    return 0;
}

// Puts the rows of a list into the order Order gives (Order[k] is the
// position, before, of the row that goes to position k), through the list's
// own Exchange: at most one exchange per row.
template <class TExchange>
void ViewApplyOrder(const std::vector<qsizetype>& Order, TExchange&& Exchange) {
    const qsizetype n = qsizetype(Order.size());
    std::vector<qsizetype> at(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k)
        at[size_t(k)] = pos[size_t(k)] = k;
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype row = Order[size_t(k)];
        const qsizetype from = pos[size_t(row)];
        if (from == k) continue;
        Exchange(k, from);
        const qsizetype displaced = at[size_t(k)];
        at[size_t(from)] = displaced;
        pos[size_t(displaced)] = from;
        at[size_t(k)] = row;
        pos[size_t(row)] = k;
    }
}

// The tree rule: two rows compared through their ancestors from the top
// down to the smaller depth (a row itself at its own depth); the first
// difference decides, else the shallower row comes first. AncestorAt(Node,
// Depth, Level) gives the ancestor or None.
template <class TNode, class TAncestorAt, class TCompare>
int ViewCompareTreeLevels(TNode Node1, int Depth1, TNode Node2, int Depth2, TNode None, TAncestorAt&& AncestorAt,
                          TCompare&& Compare) {
    const int common = Depth1 < Depth2 ? Depth1 : Depth2;
    for (int level = 0; level <= common; ++level) {
        const TNode a = AncestorAt(Node1, Depth1, level);
        const TNode b = AncestorAt(Node2, Depth2, level);
        if (a == b || a == None || b == None) continue;
        const int r = Compare(a, b);
        if (r != 0) return r;
    }
    return Depth1 - Depth2;
}
