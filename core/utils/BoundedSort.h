#pragma once
// The program's quicksort for comparisons that are not a strict weak order
// (item views with user-chosen levels, planner items whose tie rules disagree
// across days): the scans stop at the pivot, so an inconsistent comparison
// can give an odd order but never reads outside [L, R] nor compares the pivot
// with itself. Not stable. Indexes, not iterators: the callers' lists keep
// their own exchange (an identifier index may follow the entries).

#include <cstddef>

// Compare(i, p): <0, 0 or >0 for the entries at positions i and p;
// Exchange(i, j) swaps two entries (i != j).
template <class TIndex, class TCompare, class TExchange>
void BoundedQuickSort(TIndex L, TIndex R, TCompare&& Compare, TExchange&& Exchange) {
    while (L < R) {
        TIndex i = L;
        TIndex j = R;
        TIndex p = L + (R - L) / 2;
        do {
            while (i != p && Compare(i, p) < 0)
                ++i;
            while (j != p && Compare(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j) Exchange(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // The smaller side by recursion keeps the stack shallow.
        if (j - L < R - i) {
            if (L < j) BoundedQuickSort(L, j, Compare, Exchange);
            L = i;
        } else {
            if (i < R) BoundedQuickSort(i, R, Compare, Exchange);
            R = j;
        }
    }
}
