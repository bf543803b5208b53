/*
 * Prepares a query once, then tests it against text after text. ASCII text first goes through a
 * Horspool search for the query's longest word, which can refuse the text or, for a one-word
 * query, settle the answer. What remains is collapsed, lower-cased and searched for the whole
 * query. InUtf8 hands over to In when the bytes alone cannot decide. Both reuse member buffers, so
 * one matcher must not serve two threads at once.
 */
#include "ai/server/tools/AITextMatch.h"

#include "ai/server/AIToolText.h"

#include <algorithm>
#include <cstring>

TAIQueryMatcher::TAIQueryMatcher(const QString& Query)
    : FQuery(AICollapseSpaces(Query).toLower()), FMatcher(FQuery, Qt::CaseSensitive) {
    for (const QString& Word : FQuery.split(u' '))
        if (Word.size() > FWord.size()) FWord = Word;
    FOneWord = !FQuery.contains(u' ');
    FAscii = QtPrivate::isAscii(QStringView(FQuery));
    const qsizetype M = FWord.size();
    const unsigned char Far = static_cast<unsigned char>(std::min<qsizetype>(M, 255));
    for (unsigned char& S : FSkip) S = Far;
    // The last letter is left out of the table, so no skip is 0, which would keep WordInAscii in
    // place forever. For "task" the skips are t 3, a 2, s 1 and k 4. Distances in a word over 255
    // letters would not fit a byte.
    if (FAscii && M <= 255)
        for (qsizetype I = 0; I + 1 < M; ++I) FSkip[FWord[I].unicode() & 0x7F] = static_cast<unsigned char>(M - 1 - I);
}

namespace {

inline char16_t AsciiFolded(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }

} // namespace

template <class TChar> bool TAIQueryMatcher::WordInAscii(const TChar* T, qsizetype N) const {
    const qsizetype M = FWord.size();
    if (M == 0) return true;
    if (M > 255) {
        if constexpr (sizeof(TChar) == 2)
            return QStringView(reinterpret_cast<const QChar*>(T), N).contains(FWord, Qt::CaseInsensitive);
        else
            return QString::fromLatin1(reinterpret_cast<const char*>(T), N).contains(FWord, Qt::CaseInsensitive);
    }
    const char16_t* const P = reinterpret_cast<const char16_t*>(FWord.constData());
    const char16_t Last = P[M - 1];
    for (qsizetype I = M - 1; I < N;) {
        const char16_t C = AsciiFolded(char16_t(T[I]));
        if (C == Last) {
            qsizetype K = 1;
            while (K < M && AsciiFolded(char16_t(T[I - K])) == P[M - 1 - K]) ++K;
            if (K == M) return true;
        }
        I += FSkip[C & 0x7F];
    }
    return false;
}

bool TAIQueryMatcher::InUtf8(QByteArrayView First, QByteArrayView Second) {
    if (FQuery.isEmpty()) return true;
    // Joined before decoding, so a word or a multi-byte character split between the runs is still
    // found.
    FBytes.resize(First.size() + Second.size());
    char* const Out = FBytes.data();
    if (!First.isEmpty()) memcpy(Out, First.data(), size_t(First.size()));
    if (!Second.isEmpty()) memcpy(Out + First.size(), Second.data(), size_t(Second.size()));
    if (QtPrivate::isAscii(QLatin1StringView(Out, FBytes.size()))) {
        // ASCII bytes are their own characters.
        if (!FAscii || !WordInAscii(reinterpret_cast<const unsigned char*>(Out), FBytes.size())) return false;
        if (FOneWord) return true;
    }
    return In(QString::fromUtf8(FBytes));
}

bool TAIQueryMatcher::In(QStringView Text) {
    if (FQuery.isEmpty()) return true;
    if (QtPrivate::isAscii(Text)) {
        // ASCII text lower-cases to ASCII, and a word of the query lies
        // within one run of non-blanks, which collapsing leaves as it is.
        if (!FAscii || !WordInAscii(reinterpret_cast<const char16_t*>(Text.data()), Text.size())) return false;
        if (FOneWord) return true;
    }
    // Collapsed as AICollapseSpaces does it; ASCII lower-cased on the way,
    // anything else by QString's own rule at the end.
    if (FBuffer.size() < size_t(Text.size())) FBuffer.resize(size_t(Text.size()) * 2);
    char16_t* const Start = FBuffer.data();
    char16_t* Out = Start;
    bool Pending = false, NonAscii = false;
    for (const QChar Ch : Text) {
        const char16_t C = Ch.unicode();
        if (C <= 0x20 || (C >= 0x80 && AIIsSpace(Ch))) {
            // Leading blanks are dropped here, and trailing ones stay pending and are not written:
            // "  Buy \t milk " becomes "buy milk".
            Pending = Out != Start;
            continue;
        }
        if (Pending) *Out++ = u' ';
        Pending = false;
        if (C >= u'A' && C <= u'Z')
            *Out++ = char16_t(C + 32);
        else {
            NonAscii = NonAscii || C >= 0x80;
            *Out++ = C;
        }
    }
    const QStringView Collapsed(Start, Out - Start);
    if (NonAscii) return FMatcher.indexIn(QStringView(Collapsed.toString().toLower())) >= 0;
    return FMatcher.indexIn(Collapsed) >= 0;
}
