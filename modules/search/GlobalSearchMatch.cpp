/*
 * Decides whether an item's values meet a search condition, turns conditions into a server query,
 * and reads and replaces text in plain and HTML form. Text tests and replacement go through
 * FindFrom, which counts positions from 1 and answers 0 for no match. MatchCase and WholeWord come
 * from the shared SearchRunFlags, so they must be set before a test or replacement runs.
 * BuildServerSearch makes a list of prefix-notation keys that ServerSearchText prints. The HTML
 * functions split a body into markup and text and work on the text alone.
 */
#include "modules/search/GlobalSearchMatch.h"

#include <cmath>

TSearchRunFlags& SearchRunFlags() {
    static TSearchRunFlags Flags;
    return Flags;
}

const QString& SearchDelimiters() {
    static const QString Delimiters = QString::fromUtf16(
        u"\t\n\r .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u00A0\u201E\u00AB\u00BB\u2014");
    return Delimiters;
}

// Index counts from 1. The places before the first and after the last character count as
// delimiters, so a word at either end of the text is still whole.
bool IsDelimiterAt(const QString& Text, qsizetype Index) {
    if (Index < 1 || Index > Text.size()) return true;
    return SearchDelimiters().contains(Text.at(Index - 1));
}

// Lower-cases unit by unit, so the result is as long as Text: ReplaceText cuts the original at
// positions found in the lowered copy. A full case conversion may lengthen a string and would
// shift them.
QString SearchLower(const QString& Text) {
    QString R = Text;
    QChar* D = R.data();
    const qsizetype N = R.size();
    for (qsizetype i = 0; i < N; ++i) {
        const char16_t C = D[i].unicode();
        if (QChar::isHighSurrogate(C) && i + 1 < N && QChar::isLowSurrogate(D[i + 1].unicode())) {
            const char32_t L = QChar::toLower(QChar::surrogateToUcs4(C, D[i + 1].unicode()));
            // Written back only when the lower form is a pair too, since a single unit would
            // shorten the text.
            if (QChar::requiresSurrogates(L)) {
                D[i] = QChar(QChar::highSurrogate(L));
                D[i + 1] = QChar(QChar::lowSurrogate(L));
            }
            ++i;
            continue;
        }
        const char32_t L = QChar::toLower(char32_t(C));
        if (!QChar::requiresSurrogates(L)) D[i] = QChar(char16_t(L));
    }
    return R;
}

namespace {

// The raw search behind MatchPos and ReplaceText: Text is already in the
// case form wanted.
qsizetype FindFrom(const QString& Pattern, const QString& Text, qsizetype Offset, bool WholeWord) {
    if (Pattern.isEmpty()) return 0;
    qsizetype P = Text.indexOf(Pattern, std::max<qsizetype>(0, Offset - 1)) + 1;
    // A hit inside a longer word is passed over and the search goes on one character later: for
    // "cat" in "concat cat", position 4 is rejected because "n" precedes it, and 8 is taken.
    if (WholeWord)
        while (P > 0 && !(IsDelimiterAt(Text, P - 1) && IsDelimiterAt(Text, P + Pattern.size())))
            P = Text.indexOf(Pattern, P) + 1;
    return P;
}

} // namespace

// Only Text is lowered here. Unless the run matches case, Pattern must come in lowered already, as
// TestText passes it, or a capital in it would not be found.
qsizetype MatchPos(const QString& Pattern, const QString& Text, qsizetype Offset) {
    const TSearchRunFlags& F = SearchRunFlags();
    return FindFrom(Pattern, F.MatchCase ? Text : SearchLower(Text), Offset, F.WholeWord);
}

QString ReplaceText(const QString& Text, const QString& Find, const QString& ReplaceWith, int Flags) {
    if (Find.isEmpty()) return Text;
    const bool IgnoreCase = (Flags & rtIgnoreCase) != 0;
    // Matches are looked for in Source, but the text between them is copied from Text and keeps
    // its case: "Big CAT" with "cat" replaced by "dog" is searched as "big cat" and gives "Big
    // dog".
    const QString Source = IgnoreCase ? SearchLower(Text) : Text;
    const QString Pattern = IgnoreCase ? SearchLower(Find) : Find;
    const bool WholeWord = SearchRunFlags().WholeWord;
    QString Result;
    qsizetype From = 1;
    while (true) {
        const qsizetype P = FindFrom(Pattern, Source, From, WholeWord);
        if (P == 0) break;
        Result += QStringView(Text).mid(From - 1, P - From);
        Result += ReplaceWith;
        // Goes on after the match in the original text, so inserted text is not searched again and
        // a ReplaceWith that holds Find cannot loop.
        From = P + Pattern.size();
        if (!(Flags & rtReplaceAll)) break;
    }
    Result += QStringView(Text).mid(From - 1);
    return Result;
}

int ReplaceFlags() {
    return rtReplaceAll | (SearchRunFlags().MatchCase ? 0 : rtIgnoreCase);
}

bool IsNegativeOperator(int Op) {
    return Op == 1 || Op == 3;
}

// A negative operator must hold for every value, a positive one for at least one. With "red" and
// "blue", "does not contain" fails once either occurs, while "contains" passes once either does.
// Without values the starting result stands: true for negative, false for positive.
bool CombineResult(int Op, const QStringList& Values, const std::function<bool(const QString&)>& Test) {
    const bool Negative = IsNegativeOperator(Op);
    bool Result = Negative;
    for (const QString& V : Values) {
        if (Negative) {
            Result = Result && Test(V);
            if (!Result) break;
        } else {
            Result = Result || Test(V);
            if (Result) break;
        }
    }
    return Result;
}

// With TwoOps, 0 and 1 stand for "contains" and "does not contain" and become 2 and 3. An empty
// value counts as contained in every text; it needs its own check because MatchPos answers 0 for
// it.
bool TestText(const QString& Text, int Op, const QString& Value, bool TwoOps) {
    if (TwoOps) Op += 2;
    const bool MatchCase = SearchRunFlags().MatchCase;
    const QString V = MatchCase ? Value : SearchLower(Value);
    switch (Op) {
    case 0: return V == (MatchCase ? Text : SearchLower(Text));
    case 1: return V != (MatchCase ? Text : SearchLower(Text));
    case 2: return V.isEmpty() || MatchPos(V, Text) > 0;
    case 3: return !V.isEmpty() && MatchPos(V, Text) == 0;
    default: return false;
    }
}

bool TestDate(TDateTime ItemDate, int Op, TDateTime Value) {
    // The fraction is cut before comparing: 45000.25 and 45000.75 count as equal.
    const double D = std::trunc(ItemDate.Value());
    const double V = std::trunc(Value.Value());
    switch (Op) {
    case 0: return D == V;
    case 1: return D != V;
    // An item date of 0 is neither before nor after a value; without the check it would come
    // before every positive one.
    case 2: return D != 0 && D < V;
    case 3: return D != 0 && D > V;
    default: return false;
    }
}

bool TestCompletion(int Completion, int Op, int ValuePos) {
    // Position 0 gives -1, below what the others give; positions 1 to 5 give 0, 25, 50, 75 and
    // 100.
    const int V = ValuePos == 0 ? -1 : (ValuePos - 1) * 25;
    switch (Op) {
    case 0: return Completion == V;
    case 1: return Completion <= V;
    case 2: return Completion >= V;
    case 3: return Completion < V;
    case 4: return Completion > V;
    default: return false;
    }
}

// The size is raised to at least 1 KB, so an empty item equals 1 and not 0.
bool TestSize(qint64 Bytes, int Op, int KB) {
    // Halves go to the even neighbour: 9.5 and 10.5 KB both count as 10.
    const qint64 S = std::max<qint64>(1, qint64(std::nearbyint(double(Bytes) / 1024.0)));
    switch (Op) {
    case 0: return S == KB;
    case 1: return S < KB;
    case 2: return S > KB;
    default: return false;
    }
}

bool TestIs(bool Equal, int Op) {
    return Op == 1 ? !Equal : Equal;
}

bool TestPriority(int Priority, int Op, int ValuePos, bool Mail) {
    // A message's priorities are 3, 2, 0, -1, -2 (X-Priority 1 to 5): raised
    // by one below 2 they meet the positions of its shorter list.
    if (Mail && Priority < 2) ++Priority;
    // Position 0 is priority 3 and each next one is one lower. A message of priority 0 was raised
    // to 1 and meets position 2.
    return TestIs(Priority == 3 - ValuePos, Op);
}

// --- Server criteria ---------------------------------------------------------------

namespace {

// The keys of one condition and how many top-level key expressions they
// are (more than one must hold together).
struct TServerTerm {
    TServerSearchList Keys;
    int Parts = 0;
};

const char* TextFieldKey(int FieldID) {
    switch (FieldID) {
    case 704: return "FROM";
    case 705: return "TO";
    case 706:
    case 1002: return "SUBJECT";
    case 750: return "CC";
    case 751: return "BCC";
    case 799:
    case 1007: return "BODY";
    default: return nullptr;
    }
}

void AddKey(TServerSearchList& L, const char* Key, const QString& Text = QString(), qint64 Size = 0) {
    L.push_back({QString::fromLatin1(Key), Text, Size});
}

// OR is written before its two operands, so three fields take two of them: OR TO OR CC BCC, which
// is one part. Negated, every field must lack the text: each gets its own NOT and counts as a
// part.
TServerTerm FieldKeys(const std::vector<int>& Fields, bool Negative, const QString& Text) {
    TServerTerm T;
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (Negative) {
            AddKey(T.Keys, "NOT");
            ++T.Parts;
        } else if (i + 1 < Fields.size()) {
            AddKey(T.Keys, "OR");
        }
        AddKey(T.Keys, TextFieldKey(Fields[i]), Text);
    }
    if (!Negative && !Fields.empty()) T.Parts = 1;
    return T;
}

TServerTerm AddConditionKeys(const TServerCondition& Row) {
    const int Op = Row.TwoOps ? Row.Op + 2 : Row.Op;
    const bool Negative = IsNegativeOperator(Op);
    TServerTerm T;
    switch (Row.FieldID) {
    case 700: return FieldKeys({706, 799, 704, 705, 750, 751}, Negative, Row.Text);
    case 798: return FieldKeys({705, 750, 751}, Negative, Row.Text);
    case 701:
        if (Row.Op == 1) AddKey(T.Keys, "NOT");
        AddKey(T.Keys, "HEADER", QStringLiteral("X-Priority: ") + QString::number(Row.ValuePos + 1));
        T.Parts = 1;
        return T;
    case 703: {
        const bool Not = Row.Op == 1;
        switch (Row.ValuePos) {
        case 0: AddKey(T.Keys, Not ? "UNANSWERED" : "ANSWERED"); break;
        case 1:
            if (Not) AddKey(T.Keys, "NOT");
            AddKey(T.Keys, "RECENT");
            break;
        case 2: AddKey(T.Keys, Not ? "UNSEEN" : "SEEN"); break;
        case 3: AddKey(T.Keys, Not ? "SEEN" : "UNSEEN"); break;
        default: return T;
        }
        T.Parts = 1;
        return T;
    }
    case 709: {
        const qint64 V = qint64(Row.Size) * 1024;
        switch (Row.Op) {
        // Equal becomes a window of half a KB to each side: 10 KB gives SMALLER 10752 and LARGER
        // 9728. Both keys must hold, hence two parts.
        case 0:
            AddKey(T.Keys, "SMALLER", QString(), V + 512);
            AddKey(T.Keys, "LARGER", QString(), V - 512);
            T.Parts = 2;
            break;
        case 1: AddKey(T.Keys, "SMALLER", QString(), V), T.Parts = 1; break;
        case 2: AddKey(T.Keys, "LARGER", QString(), V), T.Parts = 1; break;
        default: break;
        }
        return T;
    }
    default:
        if (TextFieldKey(Row.FieldID)) return FieldKeys({Row.FieldID}, Negative, Row.Text);
        return T;
    }
}

} // namespace

TServerSearchList BuildServerSearch(int Page, int SearchIn, const QString& T,
                                    const std::vector<TServerCondition>& Rows, bool MatchAny) {
    TServerSearchList L;
    if (Page == 0) {
        switch (SearchIn) {
        case 0:
            AddKey(L, "OR");
            AddKey(L, "SUBJECT", T);
            AddKey(L, "BODY", T);
            break;
        case 1: AddKey(L, "SUBJECT", T); break;
        case 2: AddKey(L, "BODY", T); break;
        default: break;
        }
        return L;
    }
    if (Page != 1) return L;
    std::vector<TServerTerm> Terms;
    for (const TServerCondition& Row : Rows) {
        TServerTerm Term = AddConditionKeys(Row);
        if (Term.Parts > 0) Terms.push_back(std::move(Term));
    }
    // Keys side by side must all hold. When any term may match, an OR goes before each term but
    // the last, as in OR a OR b c. OR takes exactly two keys, so a term of several parts needs
    // parentheses, or OR would take just its first part.
    for (size_t i = 0; i < Terms.size(); ++i) {
        const bool Group = MatchAny && Terms[i].Parts > 1;
        if (MatchAny && i + 1 < Terms.size()) AddKey(L, "OR");
        if (Group) AddKey(L, "(");
        L.insert(L.end(), Terms[i].Keys.begin(), Terms[i].Keys.end());
        if (Group) AddKey(L, ")");
    }
    return L;
}

QString ServerSearchText(const TServerSearchList& List) {
    QStringList Parts;
    for (const TServerSearchRec& R : List) {
        QString P = R.Key;
        // Sizes are printed as bare numbers. Other keys get a quoted argument unless their text is
        // null, as AddKey leaves it by default for OR, NOT and the like.
        if (R.Key == QLatin1String("SMALLER") || R.Key == QLatin1String("LARGER"))
            P += u' ' + QString::number(R.Size);
        else if (!R.Text.isNull())
            P += QStringLiteral(" \"") + R.Text + u'"';
        Parts << P;
    }
    return Parts.join(u' ');
}

// --- Text of stored HTML -----------------------------------------------------------

namespace {

enum class THTMLPart { Markup, Text };
struct THTMLSegment {
    THTMLPart Kind;
    qsizetype From;
    qsizetype Length;
};

// Splits HTML into markup (tags, comments, the insides of scripts and
// styles) and text runs.
std::vector<THTMLSegment> SplitHTML(const QString& H) {
    // The segments follow one another without gaps, so joining them gives back the input;
    // ReplaceInHTMLText counts on that to keep the markup unchanged.
    std::vector<THTMLSegment> R;
    const qsizetype N = H.size();
    qsizetype i = 0;
    qsizetype TextStart = 0;
    const auto flushText = [&](qsizetype End) {
        if (End > TextStart) R.push_back({THTMLPart::Text, TextStart, End - TextStart});
    };
    while (i < N) {
        if (H.at(i) != u'<') {
            ++i;
            continue;
        }
        // A "<" not opening a tag is text.
        const QChar Next = i + 1 < N ? H.at(i + 1) : QChar();
        if (!(Next.isLetter() || Next == u'/' || Next == u'!' || Next == u'?')) {
            ++i;
            continue;
        }
        flushText(i);
        qsizetype End;
        if (H.mid(i, 4) == QLatin1String("<!--")) {
            End = H.indexOf(QLatin1String("-->"), i + 4);
            End = End < 0 ? N : End + 3;
        } else {
            End = i + 1;
            // While a quote is open, a ">" is part of an attribute value and does not end the tag.
            QChar Quote;
            while (End < N) {
                const QChar C = H.at(End);
                if (!Quote.isNull()) {
                    if (C == Quote) Quote = QChar();
                } else if (C == u'"' || C == u'\'') {
                    Quote = C;
                } else if (C == u'>') {
                    break;
                }
                ++End;
            }
            End = std::min(N, End + 1);
            // Scripts and styles keep their insides as markup.
            const QString Tag = H.mid(i + 1, 6).toLower();
            for (const QLatin1String Raw : {QLatin1String("script"), QLatin1String("style")}) {
                if (!Tag.startsWith(Raw)) continue;
                // End stops before the closing tag, which the next round takes as a segment of its
                // own. Without a closing tag the rest of the input is markup.
                const qsizetype Close = H.indexOf(QLatin1String("</") + Raw, End, Qt::CaseInsensitive);
                End = Close < 0 ? N : Close;
                break;
            }
        }
        R.push_back({THTMLPart::Markup, i, End - i});
        i = End;
        TextStart = End;
    }
    flushText(N);
    return R;
}

QString DecodeEntities(QStringView S) {
    QString R;
    R.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (S[i] != u'&') {
            R += S[i];
            continue;
        }
        const qsizetype Semi = S.indexOf(u';', i);
        if (Semi < 0 || Semi - i > 10) {
            R += S[i];
            continue;
        }
        const QStringView Name = S.mid(i + 1, Semi - i - 1);
        char32_t C = 0;
        if (Name.startsWith(u'#')) {
            bool Ok = false;
            const uint V = Name.size() > 1 && (Name[1] == u'x' || Name[1] == u'X') ? Name.mid(2).toUInt(&Ok, 16)
                                                                                   : Name.mid(1).toUInt(&Ok, 10);
            if (Ok && V > 0 && V <= 0x10FFFF) C = V;
        } else if (Name == u"amp") {
            C = u'&';
        } else if (Name == u"lt") {
            C = u'<';
        } else if (Name == u"gt") {
            C = u'>';
        } else if (Name == u"quot") {
            C = u'"';
        } else if (Name == u"apos") {
            C = u'\'';
        } else if (Name == u"nbsp") {
            C = 0xA0;
        }
        // 0 means no known entity was read: the "&" is copied alone and its name follows as plain
        // text in the next rounds.
        if (C == 0) {
            R += S[i];
            continue;
        }
        R += QString::fromUcs4(&C, 1);
        // Goes past the semicolon, so nothing is decoded twice: "&amp;lt;" gives "&lt;" and not
        // "<".
        i = Semi;
    }
    return R;
}

QString EscapeText(const QString& S) {
    QString R;
    R.reserve(S.size());
    for (const QChar C : S) {
        switch (C.unicode()) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case 0xA0: R += QLatin1String("&nbsp;"); break;
        default: R += C;
        }
    }
    return R;
}

} // namespace

// Text runs are joined with nothing between them, so a word with a tag in its middle reads as one
// word.
QString HTMLVisibleText(const QString& HTML) {
    QString R;
    for (const THTMLSegment& S : SplitHTML(HTML))
        if (S.Kind == THTMLPart::Text) R += DecodeEntities(QStringView(HTML).mid(S.From, S.Length));
    return R;
}

// Each text run is searched by itself, so a Find that crosses a tag is not replaced. Changed may
// be null.
QString ReplaceInHTMLText(const QString& HTML, const QString& Find, const QString& ReplaceWith, int Flags,
                          bool* Changed) {
    bool Any = false;
    QString R;
    R.reserve(HTML.size());
    for (const THTMLSegment& S : SplitHTML(HTML)) {
        const QStringView Part = QStringView(HTML).mid(S.From, S.Length);
        if (S.Kind == THTMLPart::Markup) {
            R += Part;
            continue;
        }
        const QString Plain = DecodeEntities(Part);
        const QString Replaced = ReplaceText(Plain, Find, ReplaceWith, Flags);
        // An unchanged run is copied as it was stored rather than escaped again, so entities that
        // EscapeText does not write, such as numeric ones, survive there.
        if (Replaced == Plain) {
            R += Part;
            continue;
        }
        Any = true;
        R += EscapeText(Replaced);
    }
    if (Changed) *Changed = Any;
    return R;
}
