#pragma once
// The text and value tests of the global search: word and case matching
// under the two run flags, replacement, the condition tests of the
// Advanced page, the server search criteria of a query and the
// replacement inside the text of stored HTML. No widgets and no database:
// the window reads its controls into these values and calls them.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

// The two run flags, taken from the window's check boxes when a search or
// a replacement starts and read by every text test.
struct TSearchRunFlags {
    bool MatchCase = false;
    bool WholeWord = false;
};
TSearchRunFlags& SearchRunFlags();

// The 34 word delimiters, in order.
const QString& SearchDelimiters();
// Index is 1-based; true outside the text or at a delimiter.
bool IsDelimiterAt(const QString& Text, qsizetype Index);
// 1-based position of Pattern in Text from Offset (1-based), 0 when none,
// under the run flags. Pattern must already be lower-case unless match
// case is on.
qsizetype MatchPos(const QString& Pattern, const QString& Text, qsizetype Offset = 1);
// Lower-casing that keeps every position (one UTF-16 unit stays one), so
// positions found in the lower-cased copy hold in the original.
QString SearchLower(const QString& Text);

enum : int { rtReplaceAll = 1, rtIgnoreCase = 2 };
QString ReplaceText(const QString& Text, const QString& Find, const QString& ReplaceWith, int Flags);
// Flags of a replacement under the run flags: every occurrence, case
// ignored unless match case is on.
int ReplaceFlags();

// Tests over several values: negative operators (1 and 3) need every value
// to hold, positive ones any; the values after the settling one are not
// looked at.
bool IsNegativeOperator(int Op);
bool CombineResult(int Op, const QStringList& Values, const std::function<bool(const QString&)>& Test);

// Text rows: 0 is, 1 is not, 2 contains, 3 does not contain; the
// two-operator form (TwoOps) has 0 contains, 1 does not contain.
bool TestText(const QString& Text, int Op, const QString& Value, bool TwoOps = false);
// 0 on, 1 not on, 2 before, 3 after; an item without the date (day 0)
// is never before or after.
bool TestDate(TDateTime ItemDate, int Op, TDateTime Value);
// Operators =, <=, >=, <, >; list position k stands for -1 (k = 0) or
// (k - 1) x 25.
bool TestCompletion(int Completion, int Op, int ValuePos);
// 0 equal, 1 less, 2 greater, in whole kilobytes rounded halves to even
// (at least 1).
bool TestSize(qint64 Bytes, int Op, int KB);
// 0 is, 1 is not; list position p stands for priority 3 - p. The mail
// list lacks the third and the last entry, so its positions from 2 on
// stand one lower.
bool TestPriority(int Priority, int Op, int ValuePos, bool Mail);
// 0 is, 1 is not.
bool TestIs(bool Equal, int Op);

// One record of a server search, in IMAP's prefix form: the keys OR and
// NOT apply to the key expression after them; "(" and ")" group keys that
// must hold together.
struct TServerSearchRec {
    QString Key;
    QString Text;
    qint64 Size = 0;
    bool operator==(const TServerSearchRec& O) const { return Key == O.Key && Text == O.Text && Size == O.Size; }
};
using TServerSearchList = std::vector<TServerSearchRec>;
// A condition row as the server search reads it.
struct TServerCondition {
    int FieldID = 0;
    int Op = 0;
    QString Text;
    int ValuePos = 0; // list rows: priority and status
    int Size = 0;     // size rows, in KB
    // The mail-body row offers only contains / does not contain.
    bool TwoOps = false;
};
// General page (Page 0): by Search in, with the search text T; Advanced
// page (Page 1): the rows' keys, every row required or (MatchAny) any.
TServerSearchList BuildServerSearch(int Page, int SearchIn, const QString& T,
                                    const std::vector<TServerCondition>& Rows, bool MatchAny);
// The criteria as one line of IMAP search keys (for logs and tests).
QString ServerSearchText(const TServerSearchList& List);

// Stored rich text: the text outside the tags, entities decoded.
QString HTMLVisibleText(const QString& HTML);
// Replaces Find inside the text nodes of HTML only (markup, scripts, styles
// and comments untouched; the replacement escaped); Changed says whether
// anything was replaced.
QString ReplaceInHTMLText(const QString& HTML, const QString& Find, const QString& ReplaceWith, int Flags,
                          bool* Changed = nullptr);
