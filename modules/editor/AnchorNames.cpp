#include "modules/editor/AnchorNames.h"

QString BookmarkName(const QString& Name) {
    QString Out;
    Out.reserve(Name.size() + 3);
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const QChar C = Name[i];
        if (i == 0 && !(C.isLetter() || C == u'_')) Out += QStringLiteral("bmk");
        Out += (C.isLetterOrNumber() || C == u'_') ? C : QChar(u'_');
    }
    return Out.left(BookmarkNameMaxLength);
}

bool AnchorNameAllowed(const QString& Name) {
    if (Name.isEmpty()) return false;
    for (const QChar C : Name)
        if (!(C == u'_' || C == u' ' || C.isLetterOrNumber())) return false;
    return true;
}

int NaturalCompareText(const QString& A, const QString& B) {
    qsizetype i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        if (A[i].isDigit() && B[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < A.size() && A[ei].isDigit()) ++ei;
            while (ej < B.size() && B[ej].isDigit()) ++ej;
            // Leading zeros do not count; a longer run is the larger number.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && A[si] == u'0') ++si;
            while (sj + 1 < ej && B[sj] == u'0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj)
                if (A[si] != B[sj]) return A[si] < B[sj] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = A[i].toCaseFolded(), cb = B[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < A.size()) return 1;
    if (j < B.size()) return -1;
    return 0;
}
