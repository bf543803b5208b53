/*
 * Works on QString's UTF-16 units but counts in code points, so that cuts and snippet windows do
 * not split a surrogate pair. IsPairAt is the shared step test: the loops advance two units where
 * it holds and one elsewhere. Matching and snippets collapse whitespace in both text and query
 * before comparing lower-cased copies. The functions share no state.
 */
#include "ai/server/AIToolText.h"

#include "ai/server/AIProtocol.h"
#include "ai/server/ArgumentException.h"
#include "core/utils/DateTime.h"

#include <vector>

namespace {

constexpr qsizetype AISnippetWindow = 300;

// The bounds test comes first, so the last unit is never paired with one past the end. A lone
// surrogate answers false and is stepped over as one code point.
bool IsPairAt(const QString& Text, qsizetype I) {
    return I + 1 < Text.size() && Text[I].isHighSurrogate() && Text[I + 1].isLowSurrogate();
}

// Start index of every code point, plus the text's length at the end.
std::vector<qsizetype> CodePointStarts(const QString& Text) {
    std::vector<qsizetype> Starts;
    Starts.reserve(size_t(Text.size()) + 1);
    for (qsizetype I = 0; I < Text.size(); I += IsPairAt(Text, I) ? 2 : 1) Starts.push_back(I);
    // With this closing entry, Starts[N] is also valid for N equal to the code point count, which
    // lets a window end at the end of the text. Empty text gives just {0}.
    Starts.push_back(Text.size());
    return Starts;
}

} // namespace

bool AIIsSpace(QChar Ch) {
    const char16_t C = Ch.unicode();
    return C <= 0x20 || C == 0x85 || C == 0xA0 || C == 0x1680 || (C >= 0x2000 && C <= 0x200A) || C == 0x2028 ||
           C == 0x2029 || C == 0x202F || C == 0x205F || C == 0x3000 || C == 0xFEFF;
}

QString AICollapseSpaces(const QString& Text) {
    QString Out;
    Out.reserve(Text.size());
    bool Pending = false;
    for (const QChar Ch : Text) {
        if (AIIsSpace(Ch)) {
            // A run at the start finds Out empty and leaves no blank; a run at the end sets
            // Pending, but no character follows to write it. "  a \t b " becomes "a b".
            Pending = !Out.isEmpty();
            continue;
        }
        if (Pending) Out += u' ';
        Pending = false;
        Out += Ch;
    }
    return Out;
}

bool AIContainsText(const QString& Text, const QString& Query) {
    const QString Q = AICollapseSpaces(Query);
    if (Q.isEmpty()) return true;
    return AICollapseSpaces(Text).toLower().contains(Q.toLower());
}

qsizetype AICodePointCount(const QString& Text) {
    qsizetype Count = 0;
    for (qsizetype I = 0; I < Text.size(); I += IsPairAt(Text, I) ? 2 : 1) ++Count;
    return Count;
}

QString AICutToCodePoints(const QString& Text, qsizetype Count, bool& Cut) {
    qsizetype I = 0;
    for (qsizetype N = 0; I < Text.size() && N < Count; ++N) I += IsPairAt(Text, I) ? 2 : 1;
    Cut = I < Text.size();
    return Cut ? Text.left(I) : Text;
}

QString AICutToUtf8Bytes(const QString& Text, qsizetype Bytes) {
    qsizetype I = 0, Used = 0;
    while (I < Text.size()) {
        const bool Pair = IsPairAt(Text, I);
        const char16_t C = Text[I].unicode();
        // With Bytes 5, "aé€" uses 1 + 2 = 3; the euro sign needs 3 more, 6 exceeds 5, and "aé" is
        // returned.
        const qsizetype Need = Pair ? 4 : C < 0x80 ? 1 : C < 0x800 ? 2 : 3;
        if (Used + Need > Bytes) break;
        Used += Need;
        I += Pair ? 2 : 1;
    }
    return I < Text.size() ? Text.left(I) : Text;
}

QString AISnippetOf(const QString& Text, const QString& Query) {
    const QString T = AICollapseSpaces(Text), Q = AICollapseSpaces(Query);
    const std::vector<qsizetype> Starts = CodePointStarts(T);
    const qsizetype L = qsizetype(Starts.size()) - 1;
    const qsizetype Match = Q.isEmpty() ? -1 : T.toLower().indexOf(Q.toLower());
    if (Match >= 0) {
        // The lower-cased text keeps its unit positions for every case mapping
        // that changes no length; map the unit index back to its code point.
        qsizetype B = 0;
        while (B < L && Starts[size_t(B + 1)] <= Match) ++B;
        // H is the context before the match. A query of 10 code points gives 145, so a match at
        // code point 1000 shows 855 up to 1155. A query longer than the window gives 0 and the
        // window starts at the match.
        const qsizetype H = std::max<qsizetype>(0, (AISnippetWindow - AICodePointCount(Q)) / 2);
        const qsizetype From = std::max<qsizetype>(0, B - H);
        const qsizetype To = std::min(L, From + AISnippetWindow);
        QString Out = T.mid(Starts[size_t(From)], Starts[size_t(To)] - Starts[size_t(From)]);
        if (From > 0) Out.prepend(QStringLiteral("..."));
        if (To < L) Out += QStringLiteral("...");
        return Out;
    }
    if (L > AISnippetWindow) return T.left(Starts[size_t(AISnippetWindow)]) + QStringLiteral("...");
    return T;
}

QString AIDateTimeText(const TDateTime& Value) {
    int Y, Mo, D, H, Mi, S, Ms;
    Value.DecodeDate(Y, Mo, D);
    Value.DecodeTime(H, Mi, S, Ms);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", Y, Mo, D, H, Mi, S);
}

QString AIRecordIdText(qint64 Id) {
    if (Id < 0) throw EArgumentOutOfRangeException(QStringLiteral("A record id is never negative."));
    return QString::number(Id);
}

QString AIJsonQuote(const QString& Text) {
    return QString::fromUtf8(AIJsonText(QJsonValue(Text), ajfUnescaped));
}

QString AIJsonCompact(const QJsonValue& Value) { return QString::fromUtf8(AIJsonText(Value, ajfUnescaped)); }

QString AICrLfLines(QString Text) {
    // CR LF must shrink to LF first; otherwise the next step would turn its CR into a second line
    // break. Text already in CR LF form comes out unchanged.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Text;
}
