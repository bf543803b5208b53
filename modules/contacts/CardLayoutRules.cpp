// The card's column and notes rules, and the leading-equal count.
#include "modules/contacts/CardLayoutRules.h"

#include <algorithm>

// With H {100, 100, 100, 100}, Last 3, NotesMin 0 and Available 250 the first loop stops at
// columns of 300 and 100, as 200 is not above half. The second moves one more section, 300 being
// above 250, and the result is 2.
int SecondColumnCount(const std::vector<int>& H, int Last, int NotesMin, int Available) {
    Last = std::min(Last, int(H.size()) - 1);
    int total = 0;
    for (int k = 0; k <= Last; ++k) total += H[size_t(k)];
    int col1 = total;
    int i = Last;
    while (i >= 0 && col1 - H[size_t(i)] > (NotesMin + total) / 2) {
        col1 -= H[size_t(i)];
        --i;
    }
    int moved = total - col1;
    while (i >= 0 && col1 > Available) {
        if (H[size_t(i)] >= Available - moved - NotesMin) break;
        moved += H[size_t(i)];
        col1 -= H[size_t(i)];
        --i;
    }
    return Last - i;
}

bool CardNotesFit(int Sum, int Other, int NotesMin, int NotesNeed, int Available) {
    if (Available < Other) return false;
    // Either measure is enough: Sum 200, NotesMin 80, NotesNeed 30 and Available 250 pass, because
    // 230 fits.
    if (Available < Sum + NotesMin && Available < Sum + NotesNeed) return false;
    return true;
}

int EqualLeadCount(const QStringList& A, const QStringList& B) {
    const qsizetype n = std::min(A.size(), B.size());
    int count = 0;
    while (count < n && A[count] == B[count]) ++count;
    return count;
}
