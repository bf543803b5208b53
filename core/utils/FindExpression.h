#pragma once
// The quick-find language of the module lists: a search text becomes an
// expression of upper-cased terms joined by "&&" (and), "||" (or) and a
// leading "^^" (not), evaluated left to right with equal rank against a
// matcher the module supplies. Also the tag filter test, the column-filter
// rule and a cache of which loaded text contains a key. Any thread.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Whether the item the caller has in hand contains the (upper-cased) term.
using TFindMatcher = std::function<bool(const QString& Term)>;

// The expression text of a search text; PhraseMode (notes) keeps blanks
// inside terms instead of joining words by "and".
QString ParseFindExpression(const QString& Text, bool PhraseMode);
// The 1-based position of the last occurrence of Sub in S, 0 when none.
int LastPos(const QString& Sub, const QString& S);
// Whether an item matches the search text. Depth 0 parses Text (phrase
// mode for notes) and retries the whole text as one term when the
// expression matched nothing; deeper calls take Text as an expression.
bool ItemMatchesFilter(const QString& Text, const TFindMatcher& Matcher, bool PhraseMode, int Depth = 0);
bool ExpressionChanged(const QString& Expr, const QString& Text);
// An empty filter passes every item; otherwise an item passes with any of
// the filter's tags ("_$_untagged_$_" passes items without tags).
bool MatchesTagFilter(const QStringList& Filter, const QString& ItemTags);
// The column-filter rule: whether a row whose field Field holds Value is
// shown under the filter lines ("field=value", "~INCLUDE~", "~AND~").
bool MatchesFilterList(const QString& Value, const QString& Field, const QStringList& Filters);
// A comma list: commas separate, blanks outside double quotes also
// separate, double quotes enclose an entry (a doubled quote is one quote).
QStringList SplitCommaList(const QString& Text);

inline const QString FindUntaggedEntry = QStringLiteral("_$_untagged_$_");

// Remembers, per lower-cased key, the index of the last loaded text that
// contains it (-1 for none), until the next Load.
class TFindTextCache {
public:
    void Load(const QStringList& Texts);
    int Find(const QString& Text);
    int Count() const { return int(FTexts.size()); }

private:
    std::vector<QString> FTexts;
    QHash<QString, int> FAnswers;
};

// The quick-find words of a search text for marking: its expression split
// at every "||", "&&" and comma (a double-quoted item may hold commas).
QStringList FindHighlightWords(const QString& Words);
// Caption markup with every occurrence of the search words (any case)
// enclosed in <m>…</m>; tags and entities stay whole, tags around a mark
// stay where they were. Text that ends inside closing tags loses them.
QString MarkFoundWords(const QString& Markup, const QString& Words);
