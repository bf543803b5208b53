/*
 * Integer arithmetic on pixel heights that keeps nothing between calls: one function counts the
 * shared start of two lists, the others decide whether the notes fit and where a second column
 * begins.
 */
#include "core/utils/PanelLayout.h"

#include <algorithm>

int CountEqualLeading(const QStringList& A, const QStringList& B) {
    const qsizetype n = std::min(A.size(), B.size());
    qsizetype i = 0;
    while (i < n && A[i] == B[i]) ++i;
    return int(i);
}

bool NotesFitVisible(int AboveNotes, int OtherColumn, int NotesMin, int NotesNeeded, int VisibleHeight) {
    return VisibleHeight >= OtherColumn && VisibleHeight >= AboveNotes + std::min(NotesMin, NotesNeeded);
}

int SplitPanelsForColumns(const std::vector<int>& Heights, int LastIndex, int NotesMin, int VisibleHeight) {
    LastIndex = std::min(LastIndex, int(Heights.size()) - 1);
    if (LastIndex < 1) return 0;
    long long first = 0;
    for (int i = 0; i <= LastIndex; ++i) first += Heights[size_t(i)];
    // Twice the first column against all panels and the notes: no rounding.
    const long long all = first + NotesMin;
    long long second = 0;
    int moved = 0;
    int next = LastIndex;
    // With heights 100, 100, 100 and NotesMin 50, all is 350: moving the last panel leaves 200 and
    // 400 > 350, so it goes; moving the next would leave 100 and 200 is not above 350, so one
    // panel moves.
    while (next >= 1 && 2 * (first - Heights[size_t(next)]) > all) {
        first -= Heights[size_t(next)];
        second += Heights[size_t(next)];
        ++moved;
        --next;
    }
    while (next >= 1 && first > VisibleHeight && second + Heights[size_t(next)] + NotesMin <= VisibleHeight) {
        first -= Heights[size_t(next)];
        second += Heights[size_t(next)];
        ++moved;
        --next;
    }
    return moved;
}
