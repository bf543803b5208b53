/*
 * Walks both texts in step, comparing digit runs by value and everything else by code unit.
 */
#include "ai/server/tools/AINaturalOrder.h"

namespace {

bool IsAsciiDigit(QChar Ch) { return Ch.unicode() >= u'0' && Ch.unicode() <= u'9'; }

int Sign(int V) { return V < 0 ? -1 : V > 0 ? 1 : 0; }

} // namespace

int AINaturalCompare(const QString& A, const QString& B) {
    const qsizetype NA = A.size(), NB = B.size();
    qsizetype I = 0, J = 0;
    while (I < NA && J < NB) {
        if (IsAsciiDigit(A[I]) && IsAsciiDigit(B[J])) {
            qsizetype EA = I, EB = J;
            while (EA < NA && IsAsciiDigit(A[EA])) ++EA;
            while (EB < NB && IsAsciiDigit(B[EB])) ++EB;
            // Leading zeros are skipped but the last digit is kept, so "000" compares as "0".
            qsizetype SA = I, SB = J;
            while (SA < EA - 1 && A[SA] == u'0') ++SA;
            while (SB < EB - 1 && B[SB] == u'0') ++SB;
            const qsizetype LA = EA - SA, LB = EB - SB;
            // Without leading zeros the longer run is the larger number ("10" beats "9" by
            // length), so no run is converted to an integer and none can overflow.
            if (LA != LB) return LA < LB ? -1 : 1;
            const int Digits = QStringView(A).mid(SA, LA).compare(QStringView(B).mid(SB, LB), Qt::CaseSensitive);
            if (Digits != 0) return Sign(Digits);
            I = EA;
            J = EB;
            continue;
        }
        if (A[I] != B[J]) return A[I].unicode() < B[J].unicode() ? -1 : 1;
        ++I;
        ++J;
    }
    const qsizetype RestA = NA - I, RestB = NB - J;
    if (RestA != RestB) return RestA < RestB ? -1 : 1;
    return Sign(A.compare(B, Qt::CaseSensitive));
}
