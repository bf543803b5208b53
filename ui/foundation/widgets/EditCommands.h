#pragma once
// The Edit menu's commands (undo, redo, copy, paste, select all, delete, cut)
// on whatever control has the focus: a single-line edit or memo, the
// outermost rich-text editor, an in-place editor of an item view that is
// editing, or an editable combo box. Each "can" test enables its command;
// each command runs only when its test holds and answers the test.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetGetDateTimeTextHook: tests only (recording fakes)

#include <QString>
#include <functional>

class IRichEditFrame;
class QAbstractItemView;
class QTextDocument;
class QTextEdit;
class QWidget;

bool EditCanUndo();
bool EditUndo();
bool EditCanRedo();
bool EditRedo();
bool EditCanCopy();
bool EditCopy();
bool EditCanPaste();
bool EditPaste();
bool EditCanSelectAll();
bool EditSelectAll();
bool EditCanDelete();
bool EditDelete();
// Copy, then delete when the copy was done; true when both were done.
bool EditCut();

// The nearest parent of Control (not Control itself) that is a rich-text
// editing frame, or none.
IRichEditFrame* ParentRichEditFrame(QWidget* Control);

// The rich-text editor's undo items never throw through Qt: one that fails
// marks its document broken with the error's class and message, and
// RichEditUndo repairs the editor after the undo.
void MarkUndoBroken(QTextDocument* Document, const QString& ErrorClass, const QString& Message);
// The editor keeps the depth of its open edit blocks on the document; the
// repair reports it.
void SetUndoGroupDepth(QTextDocument* Document, int Depth);
int UndoGroupDepth(const QTextDocument* Document);

// Runs the editor's undo. When an undo item marked the document broken, one
// "UndoBroken …" line goes to the thread's log, the undo and redo steps are
// dropped, the document is laid out anew and, with Changed, the editor
// reports a change.
void RichEditUndo(QTextEdit* Editor, bool Changed);

// The date and time text to insert for an owner window; ShowDialog lets the
// user pick a format first. The date-time dialog's GetDateTimeText unless
// replaced (tests answer here).
using TGetDateTimeTextHook = std::function<QString(QWidget* Owner, bool ShowDialog)>;
void SetGetDateTimeTextHook(TGetDateTimeTextHook Hook);

// Puts the date and time text at the caret of Control, replacing its
// selection; false when Control is not an edit of a kind handled.
bool InsertDateTimeIntoControl(QWidget* Control, bool ShowDialog);

// Switches in-place editing of Grid on or off (its edit triggers, and the
// editor of the current cell). Unless KeepAutoComplete, a grid that has the
// focus and is editing gets its editor's completion removed.
void SetGridEditing(QAbstractItemView* Grid, bool Editing, bool KeepAutoComplete);

// Removes the completion of an edit or editable combo box.
void DisableShellAutoComplete(QWidget* Window);
