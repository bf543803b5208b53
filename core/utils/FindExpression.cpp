/*
 * Turns a typed search text into an expression, splits it into a flat list of operands and runs
 * them against a matcher that the caller passes in. ItemMatchesFilter gets its operands from
 * FindExpressionPlanFor, which keeps the last plan per thread, so testing a long list against one
 * text costs a single parse. The tag and column filters take another path: they compare entries
 * split by SplitCommaList and know nothing of the expression language. MarkFoundWords uses the
 * same parser, by way of FindHighlightWords, to find the words it encloses in marks.
 */
#include "core/utils/FindExpression.h"

#include "core/utils/TagsList.h"

#include <memory>
#include <utility>

namespace {

// A comma list as a set: duplicates differing only in case count once.
QStringList FindExpressionSplitSet(const QString& Text) {
    QStringList out;
    for (const QString& entry : SplitCommaList(Text))
        if (!out.contains(entry, Qt::CaseInsensitive)) out << entry;
    return out;
}

bool FindExpressionIsBlank(QChar C) {
    // Tabs, line breaks and the other control characters count as blanks too; a no-break space
    // (code 160) does not.
    return C.unicode() <= 32;
}

// Trimmed bounds of Text[Begin, End): blanks and control characters off.
void FindExpressionTrim(const QString& Text, qsizetype& Begin, qsizetype& End) {
    while (Begin < End && FindExpressionIsBlank(Text[Begin])) ++Begin;
    while (End > Begin && FindExpressionIsBlank(Text[End - 1])) --End;
}

// The last start of the two-character Op inside Text[Begin, End), or -1.
// Hint is the previous answer for a longer range: still right when it lies
// inside the range, so every search over a shrinking range is incremental.
qsizetype FindExpressionLastOp(const QString& Text, const QString& Op, qsizetype Begin, qsizetype End, qsizetype& Hint) {
    // The answer -1 is final, because a range that only shrinks cannot gain an operator. The
    // starting value -2 fails this test and the next one, so the first call does search.
    if (Hint == -1) return -1;
    if (Hint >= Begin && Hint + 2 <= End) return Hint;
    // Also keeps End - 2 from going negative, which lastIndexOf would count from the end of the
    // text.
    if (End - Begin < 2) return -1;
    const qsizetype at = Text.lastIndexOf(Op, End - 2);
    Hint = at >= Begin ? at : -1;
    return Hint;
}

} // namespace

// Operator words count only in capitals and outside quotes: red AND blue gives RED&&BLUE, while
// red and blue gives RED&&AND&&BLUE. Everything else is upper-cased, and single quotation marks
// are dropped after switching the quoted state.
QString ParseFindExpression(const QString& Text, bool PhraseMode) {
    qsizetype b = 0, e = Text.size();
    while (b < e && Text[b] == u' ') ++b;
    while (e > b && Text[e - 1] == u' ') --e;
    const QString t = Text.mid(b, e - b);
    QString out;
    if (t.isEmpty()) return out;
    out.reserve(t.size() + 8);
    const QStringView view(t);
    const qsizetype n = t.size();
    bool inQuotes = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c == u'"') {
            if (i + 1 < n && t[i + 1] == u'"') {
                out += u'"';
                ++i;
            }
            inQuotes = !inQuotes;
            continue;
        }
        if (!PhraseMode && !inQuotes && c == u' ') {
            // Looks past the whole run of blanks: when an operator word follows, this blank must
            // not add an "&&", because the branches below write the operator.
            qsizetype r = i;
            while (r < n && t[r] == u' ') ++r;
            const QStringView rest = view.mid(r);
            if (!rest.startsWith(u"NOT ") && !rest.startsWith(u"AND ") && !rest.startsWith(u"OR ")) {
                out += QLatin1String("&&");
                continue;
            }
        }
        if (!inQuotes && view.mid(i, 4) == u"NOT ") {
            // The "&&" is left out at the start and behind AND, whose branch has already written
            // it: red AND NOT blue gives RED&&^^BLUE.
            out += (i == 0 || (i >= 4 && view.mid(i - 4, 4) == u"AND ")) ? QLatin1String("^^") : QLatin1String("&&^^");
            i += 3;
            continue;
        }
        if (!inQuotes && view.mid(i, 4) == u" OR ") {
            out += QLatin1String("||");
            i += 3;
            continue;
        }
        if (!inQuotes && view.mid(i, 5) == u" AND ") {
            out += QLatin1String("&&");
            i += 4;
            continue;
        }
        out += c.toUpper();
    }
    return out;
}

int LastPos(const QString& Sub, const QString& S) {
    // An empty Sub counts as not found, whatever lastIndexOf would report for it.
    if (Sub.isEmpty()) return 0;
    return int(S.lastIndexOf(Sub) + 1);
}

// Tells ItemMatchesFilter whether a retry with the whole text can bring anything new. Looking for
// "^^" at the start is enough, as the parser writes it elsewhere only behind "&&". The last
// comparison catches dropped quotes and trimmed outer blanks.
bool ExpressionChanged(const QString& Expr, const QString& Text) {
    return Expr.contains(QLatin1String("||")) || Expr.contains(QLatin1String("&&")) ||
           Expr.startsWith(QLatin1String("^^")) || Expr != Text.toUpper();
}

namespace {

// A search text parsed and split once: lists test every item against the
// same text, so the last one is kept per thread.
struct TFindExpressionPlan {
    // Text, PhraseMode and Depth are the key that a cached plan is compared by; the other fields
    // are derived from them.
    QString Text;
    bool PhraseMode = false;
    int Depth = -1;
    QString Expr;
    bool Changed = false;
    QString Whole;
    struct TOperand {
        bool IsOr;
        bool Negated;
        bool Empty;
        QString Term;
    };
    std::vector<TOperand> Operands; // the first one's IsOr is unused
};

// Expects trimmed bounds. A range without characters becomes an operand that counts as true; a
// bare "^^" becomes a negated empty term, which does reach the matcher.
TFindExpressionPlan::TOperand FindExpressionOperand(const QString& Expr, qsizetype Begin, qsizetype End, bool IsOr) {
    if (Begin >= End) return {IsOr, false, true, QString()};
    if (End - Begin >= 2 && Expr[Begin] == u'^' && Expr[Begin + 1] == u'^')
        return {IsOr, true, false, Expr.mid(Begin + 2, End - Begin - 2)};
    return {IsOr, false, false, Expr.mid(Begin, End - Begin)};
}

// Shared, so that a matcher searching again on this thread (which replaces
// the cached plan) does not pull the running one away.
std::shared_ptr<const TFindExpressionPlan> FindExpressionPlanFor(const QString& Text, bool PhraseMode, int Depth) {
    thread_local std::shared_ptr<const TFindExpressionPlan> last;
    // All deeper levels take Text as a finished expression, so one key value serves them all.
    const int depth = Depth > 0 ? 1 : 0;
    if (last && last->Depth == depth && last->PhraseMode == PhraseMode && last->Text == Text) return last;
    auto made = std::make_shared<TFindExpressionPlan>();
    TFindExpressionPlan& plan = *made;
    plan.Text = Text;
    plan.PhraseMode = PhraseMode;
    plan.Depth = depth;
    plan.Expr = depth > 0 ? Text : ParseFindExpression(Text, PhraseMode);
    plan.Changed = ExpressionChanged(plan.Expr, Text);
    plan.Whole = Text.toUpper();
    plan.Operands.clear();
    static const QString orOp = QStringLiteral("||");
    static const QString andOp = QStringLiteral("&&");
    const QString& expr = plan.Expr;
    std::vector<TFindExpressionPlan::TOperand> reversed;
    qsizetype begin = 0, end = expr.size();
    FindExpressionTrim(expr, begin, end);
    qsizetype orHint = -2, andHint = -2;
    // Takes operands off the right end until no operator is left, then turns the list round.
    // A||B&&C yields C (and), B (or) and finally A, stored as A, B, C and evaluated as (A or B)
    // and C.
    for (;;) {
        const qsizetype o = FindExpressionLastOp(expr, orOp, begin, end, orHint);
        const qsizetype a = FindExpressionLastOp(expr, andOp, begin, end, andHint);
        if (o < 0 && a < 0) break;
        const bool isOr = o > a;
        const qsizetype at = isOr ? o : a;
        qsizetype rb = at + 2, re = end;
        FindExpressionTrim(expr, rb, re);
        reversed.push_back(FindExpressionOperand(expr, rb, re, isOr));
        end = at;
        FindExpressionTrim(expr, begin, end);
    }
    // Added even when no text is left, so the list has at least one entry and front() in
    // ItemMatchesFilter is valid. An empty search text thus passes every item.
    plan.Operands.push_back(FindExpressionOperand(expr, begin, end, false));
    plan.Operands.insert(plan.Operands.end(), reversed.rbegin(), reversed.rend());
    last = std::move(made);
    return last;
}

bool FindExpressionTest(const TFindExpressionPlan::TOperand& Operand, const TFindMatcher& Matcher) {
    if (Operand.Empty) return true;
    return Operand.Negated ? !Matcher(Operand.Term) : Matcher(Operand.Term);
}

} // namespace

bool ItemMatchesFilter(const QString& Text, const TFindMatcher& Matcher, bool PhraseMode, int Depth) {
    const std::shared_ptr<const TFindExpressionPlan> plan = FindExpressionPlanFor(Text, PhraseMode, Depth);
    const auto& operands = plan->Operands;
    bool result = FindExpressionTest(operands.front(), Matcher);
    for (size_t k = 1; k < operands.size(); ++k) {
        // Skips the matcher when the operand cannot change the result. It must go on rather than
        // stop: in A&&B||C a false A skips B, but C can still make the result true.
        if (operands[k].IsOr ? result : !result) continue;
        result = FindExpressionTest(operands[k], Matcher);
    }
    // Lets an item match that holds the operators as plain text: "this not that" fails the
    // expression for THIS NOT THAT but contains the whole term. Without a change by the parser the
    // retry would repeat the same test.
    if (Depth == 0 && !result && plan->Changed) return Matcher(plan->Whole);
    return result;
}

// An entry ends at a comma, a blank or its closing quote: red, "dark blue" green gives three
// entries. Two commas in a row give an empty entry between them, and a quote that is never closed
// runs to the end of the text.
QStringList SplitCommaList(const QString& Text) {
    QStringList out;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n && FindExpressionIsBlank(Text[i])) ++i;
    while (i < n) {
        QString entry;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
        } else {
            // A quote inside an unquoted entry is an ordinary character, so 5"x stays as typed.
            const qsizetype s = i;
            while (i < n && Text[i] != u',' && !FindExpressionIsBlank(Text[i])) ++i;
            entry = Text.mid(s, i - s);
        }
        out << entry;
        while (i < n && FindExpressionIsBlank(Text[i])) ++i;
        if (i < n && Text[i] == u',') {
            ++i;
            // A comma at the very end stands for one more, empty entry.
            if (i == n) out << QString();
            while (i < n && FindExpressionIsBlank(Text[i])) ++i;
        }
    }
    return out;
}

bool MatchesTagFilter(const QStringList& Filter, const QString& ItemTags) {
    if (Filter.isEmpty()) return true;
    const QStringList tags = SplitCommaList(ItemTags);
    for (const QString& entry : Filter) {
        if (entry == FindUntaggedEntry) {
            if (ItemTags.isEmpty()) return true;
        } else if (tags.contains(entry, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool MatchesFilterList(const QString& Value, const QString& Field, const QStringList& Filters) {
    const QString prefix = Field + u'=';
    const QString includeLine = prefix + QLatin1String("~INCLUDE~");
    const QString andLine = prefix + QLatin1String("~AND~");
    const bool include = Filters.contains(includeLine);
    auto valueOf = [&](const QString& line, QString& value) {
        if (!line.startsWith(prefix) || line == includeLine || line == andLine) return false;
        value = line.mid(prefix.size());
        return true;
    };
    QString value;
    // This mode wins over "~INCLUDE~": every value line of the field must be among the row's
    // values, and with no such line the row passes.
    if (Filters.contains(andLine)) {
        const QStringList split = FindExpressionSplitSet(Value);
        for (const QString& line : Filters)
            if (valueOf(line, value) && !split.contains(value, Qt::CaseInsensitive)) return false;
        return true;
    }
    const bool multi = Value.contains(u',');
    bool splitDone = false;
    QStringList split;
    for (const QString& line : Filters) {
        if (!valueOf(line, value)) continue;
        if (multi) {
            if (!splitDone) {
                split = FindExpressionSplitSet(Value);
                splitDone = true;
            }
            // When excluding, each line takes its value out of the row's set, and the row is
            // hidden once the set is empty: red,blue stays visible while only red is excluded. The
            // set holds no entries differing only in case, so one removal is enough.
            const qsizetype at = split.indexOf(value);
            qsizetype found = at;
            if (found < 0)
                for (qsizetype k = 0; k < split.size(); ++k)
                    if (split[k].compare(value, Qt::CaseInsensitive) == 0) {
                        found = k;
                        break;
                    }
            if (found < 0) continue;
            if (include) return true;
            split.removeAt(found);
            if (split.isEmpty()) return false;
        } else if (Value == value) {
            return include;
        }
    }
    return !include;
}

void TFindTextCache::Load(const QStringList& Texts) {
    // The remembered answers are indexes into the old texts and must go with them.
    FAnswers.clear();
    FTexts.clear();
    FTexts.reserve(size_t(Texts.size()));
    for (const QString& t : Texts) FTexts.push_back(t.toLower());
}

int TFindTextCache::Find(const QString& Text) {
    const QString key = Text.toLower();
    const auto it = FAnswers.constFind(key);
    if (it != FAnswers.constEnd()) return it.value();
    int answer = -1;
    // Every text contains the empty string, so without this test an empty key would find the last
    // text.
    if (!key.isEmpty())
        for (int k = int(FTexts.size()) - 1; k >= 0; --k)
            if (FTexts[size_t(k)].contains(key)) {
                answer = k;
                break;
            }
    FAnswers.insert(key, answer);
    return answer;
}

QStringList FindHighlightWords(const QString& Words) {
    QString expr = ParseFindExpression(Words, false);
    expr.replace(QLatin1String("||"), QLatin1String(","));
    expr.replace(QLatin1String("&&"), QLatin1String(","));
    QStringList out;
    QString item;
    bool quoted = false;
    for (const QChar c : expr) {
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (c == u',' && !quoted) {
            // Neighbouring separators give empty items here; MarkFoundWords skips them.
            out << item;
            item.clear();
            continue;
        }
        item += c;
    }
    out << item;
    return out;
}

QString MarkFoundWords(const QString& Markup, const QString& Words) {
    if (Words.isEmpty()) return Markup;
    QString m = Markup;
    for (const QString& rawWord : FindHighlightWords(Words)) {
        const QString word = rawWord.toLower();
        if (word.isEmpty()) continue;
        // Taken afresh for each word, because m already carries the marks of earlier words.
        // Searching the plain text keeps a word from matching inside a tag.
        const QString p = TagTextToPlain(m).toLower();
        QString r;
        r.reserve(m.size() + 16);
        qsizetype mi = 0, markLeft = 0;
        const qsizetype mn = m.size();
        qsizetype nextClose = -2;
        for (qsizetype pi = 0; pi < p.size() && mi < mn;) {
            if (m[mi] == u'<' && p[pi] != u'<') {
                // A tag of the markup: copied whole.
                if (nextClose != -1 && nextClose <= mi) nextClose = m.indexOf(u'>', mi + 1);
                const qsizetype end = nextClose < 0 ? mn - 1 : nextClose;
                r += QStringView(m).mid(mi, end - mi + 1);
                mi = end + 1;
                continue;
            }
            // markLeft counts the plain characters still to be enclosed, so marks never overlap
            // and tags inside a hit do not use up its length.
            if (markLeft == 0 && QStringView(p).mid(pi).startsWith(word)) {
                r += QLatin1String("<m>");
                markLeft = word.size();
            }
            // One plain angle bracket stands for four markup characters, the entity, so the two
            // positions advance by different amounts.
            if ((p[pi] == u'<' || p[pi] == u'>') && m[mi] == u'&') {
                r += QStringView(m).mid(mi, 4);
                mi += 4;
            } else {
                r += m[mi++];
            }
            ++pi;
            if (markLeft > 0 && --markLeft == 0) r += QLatin1String("</m>");
        }
        if (markLeft > 0) r += QLatin1String("</m>");
        m = r;
    }
    return m;
}
