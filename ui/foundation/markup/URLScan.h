#pragma once
// Addresses in rich text turned into links: the whole document after text
// was pasted or loaded, and the word before the caret while the user types.
// User-interface thread.

#include <QTextCharFormat>
#include <functional>

class QTextDocument;
class QTextEdit;

// The format for a link (Jump) or plain text from a fragment's format; the
// editor's own is GetJumpStyleNo.
using TURLStyleFunc = std::function<QTextCharFormat(const QTextCharFormat& Style, bool Jump)>;

// Every address in the text of the document (table cells included) becomes
// a link; with AssignTags its target is the normalised address. One undo
// step; true when anything changed.
bool ScanURLs(QTextDocument* Document, const TURLStyleFunc& StyleFunc, bool AssignTags);
// Whether the word before Position (the caret when -1) is an address;
// unless CheckOnly it becomes a link as one undo step, the typing format
// and the caret stay as they were. Nothing happens with a selection.
bool DetectURL(QTextEdit* Editor, const TURLStyleFunc& StyleFunc, bool AssignTags, bool CheckOnly, int Position,
    bool InclSimple);
// Switches the typing format from a link back to plain text, when Force is
// set or the caret stands at the start of the link.
void LeaveHyperlinkStyle(QTextEdit* Editor, const TURLStyleFunc& StyleFunc, bool Force);
