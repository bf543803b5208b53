/*
 * Carries out the edit commands on the focused control and holds the helpers for date-time
 * insertion, grid editing and undo repair. Each command looks up the focus anew and sorts it into
 * a target, which the "can" tests and the commands then read, so no target is kept between calls.
 * Rich-text undo and redo go to the enclosing frame when there is one, otherwise to the editor
 * directly. A failed undo item is reported through dynamic properties on the document, which
 * RichEditUndo clears before the undo and reads after it. The date-time hook is the one piece of
 * state shared by the whole program.
 */
#include "ui/foundation/widgets/EditCommands.h"

#include "ui/foundation/forms/DateTimeDlg.h"

#include "core/settings/ActionLog.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

enum class TEditCommandKind { None, Edit, Rich, Grid, Combo };

// The control the commands act on, sorted by kind.
struct TEditCommandTarget {
    // None also covers a combo box that is not editable, so the commands refuse it.
    TEditCommandKind Kind = TEditCommandKind::None;
    // At most one of Line, Plain and Rich is set. Line serves the Edit, Grid and Combo kinds
    // alike, so a set Line does not tell the kind.
    QLineEdit* Line = nullptr;
    QPlainTextEdit* Plain = nullptr;
    QTextEdit* Rich = nullptr;
    // Set only for the Grid kind: the view whose cell the edit sits in.
    QAbstractItemView* View = nullptr;
    bool Editing = false; // the grid is in its editing state
};

// QAbstractItemView keeps its state protected; the commands only read it.
class TEditCommandViewState : public QAbstractItemView {
public:
    // The member pointer is named through this derived class, which gives access to the protected
    // state(), yet its type belongs to QAbstractItemView. It can therefore be called on any view
    // without casting the view to this class.
    static bool IsEditing(const QAbstractItemView* View) {
        return (View->*(&TEditCommandViewState::state))() == QAbstractItemView::EditingState;
    }
};

// Names of dynamic properties on the QTextDocument, so the marks belong to one document and go
// away with it.
const char* const EditCommandBrokenClass = "vexaUndoBrokenClass";
const char* const EditCommandBrokenMessage = "vexaUndoBrokenMessage";
const char* const EditCommandGroupDepth = "vexaUndoGroupDepth";

// Built on first use and handed out by reference, so the setter and the reader work on the same
// object. An empty hook means the default is used.
TGetDateTimeTextHook& EditCommandDateTimeHook() {
    static TGetDateTimeTextHook hook;
    return hook;
}

// The item view whose in-place editor Widget is, or none.
QAbstractItemView* EditCommandOwningView(QWidget* Widget) {
    // Editors of an item view are children of its viewport, so a parent counts only when it is the
    // viewport of the view above it. Widgets beside the viewport, such as a header, do not match.
    // The walk ends at the window, so an edit in a dialog opened from a cell is not taken for the
    // cell's editor.
    for (QWidget* p = Widget ? Widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(p->parentWidget());
        if (view && view->viewport() == p) return view;
        if (p->isWindow()) break;
    }
    return nullptr;
}

QTextEdit* EditCommandOutermostRich(QWidget* Widget) {
    QTextEdit* found = nullptr;
    for (QWidget* p = Widget; p; p = p->parentWidget()) {
        // Each hit replaces the one before, so with one rich editor embedded in another the outer
        // one wins. Widget itself is tested too.
        if (auto* rich = qobject_cast<QTextEdit*>(p)) found = rich;
        if (p->isWindow()) break;
    }
    return found;
}

TEditCommandTarget EditCommandTargetOf(QWidget* Focus) {
    TEditCommandTarget t;
    if (!Focus) return t;
    // The combo box is tested first, so one placed in a grid cell is handled as Combo and not as
    // Grid.
    if (auto* combo = qobject_cast<QComboBox*>(Focus)) {
        if (combo->isEditable() && combo->lineEdit()) {
            t.Kind = TEditCommandKind::Combo;
            t.Line = combo->lineEdit();
        }
        return t;
    }
    if (auto* line = qobject_cast<QLineEdit*>(Focus)) {
        t.Line = line;
        // The line edit must be the combo box's own, not merely its child. The next condition
        // assigns View as it tests, which leaves it null for a free-standing edit.
        if (auto* combo = qobject_cast<QComboBox*>(line->parentWidget()); combo && combo->lineEdit() == line) {
            t.Kind = TEditCommandKind::Combo;
        } else if ((t.View = EditCommandOwningView(line))) {
            t.Kind = TEditCommandKind::Grid;
            t.Editing = TEditCommandViewState::IsEditing(t.View);
        } else {
            t.Kind = TEditCommandKind::Edit;
        }
        return t;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Focus)) {
        t.Plain = plain;
        if ((t.View = EditCommandOwningView(plain))) {
            t.Kind = TEditCommandKind::Grid;
            t.Editing = TEditCommandViewState::IsEditing(t.View);
        } else {
            t.Kind = TEditCommandKind::Edit;
        }
        return t;
    }
    // Tried last and from any depth: a focused widget inside a rich editor, if no earlier test
    // took it, leads to that editor.
    if (QTextEdit* rich = EditCommandOutermostRich(Focus)) {
        t.Kind = TEditCommandKind::Rich;
        t.Rich = rich;
    }
    return t;
}

TEditCommandTarget EditCommandTarget() {
    return EditCommandTargetOf(QApplication::focusWidget());
}

bool EditCommandClipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, hence the null test.
    return data && data->hasText();
}

// Single-line and plain multi-line edits answer alike.
bool EditCommandCanUndo(const TEditCommandTarget& t) {
    if (t.Line) return t.Line->isUndoAvailable();
    return t.Plain && t.Plain->document()->isUndoAvailable();
}
bool EditCommandHasSelection(const TEditCommandTarget& t) {
    if (t.Line) return t.Line->hasSelectedText();
    return t.Plain && t.Plain->textCursor().hasSelection();
}
bool EditCommandWritable(const TEditCommandTarget& t) {
    if (t.Line) return !t.Line->isReadOnly();
    return t.Plain && !t.Plain->isReadOnly();
}
bool EditCommandAllSelected(const TEditCommandTarget& t) {
    // Comparing lengths is enough: with "abcd" and "bc" selected it is 2 against 4, so false. An
    // empty edit gives 0 against 0 and counts as fully selected, which disables Select All.
    if (t.Line) return t.Line->selectedText().size() == t.Line->text().size();
    if (!t.Plain) return true;
    const QTextCursor cursor = t.Plain->textCursor();
    // characterCount() includes the closing paragraph separator: "abc" counts 4, and a full
    // selection ends at 3, hence the minus one.
    return cursor.selectionStart() == 0 && cursor.selectionEnd() >= t.Plain->document()->characterCount() - 1;
}
void EditCommandRemoveSelection(const TEditCommandTarget& t) {
    if (t.Line) {
        // Without a selection, del() would remove the character right of the caret.
        if (t.Line->hasSelectedText()) t.Line->del();
    } else if (t.Plain) {
        QTextCursor cursor = t.Plain->textCursor();
        cursor.removeSelectedText();
        t.Plain->setTextCursor(cursor);
    }
}

// Edits and grid editors share their rules; a grid editor counts only while
// the grid is editing.
bool EditCommandPlainUsable(const TEditCommandTarget& t) {
    // Combo is left out on purpose of the callers: they give it its own rule or, as for undo,
    // refuse it.
    return t.Kind == TEditCommandKind::Edit || (t.Kind == TEditCommandKind::Grid && t.Editing);
}

} // namespace

bool EditCanUndo() {
    const TEditCommandTarget t = EditCommandTarget();
    if (EditCommandPlainUsable(t)) return EditCommandCanUndo(t);
    if (t.Kind == TEditCommandKind::Rich) return t.Rich->document()->isUndoAvailable();
    return false;
}

bool EditUndo() {
    const TEditCommandTarget t = EditCommandTarget();
    // Once this test holds, the target is a rich editor or has Line or Plain set, so the branches
    // below need no further case.
    if (!EditCanUndo()) return false;
    if (t.Kind == TEditCommandKind::Rich) {
        if (IRichEditFrame* frame = ParentRichEditFrame(t.Rich))
            frame->UndoExecute();
        else
            RichEditUndo(t.Rich, true);
    } else if (t.Line) {
        t.Line->undo();
    } else if (t.Plain) {
        t.Plain->undo();
    }
    return true;
}

bool EditCanRedo() {
    const TEditCommandTarget t = EditCommandTarget();
    // Redo is offered for rich text alone, which lets EditRedo use the Rich pointer without a
    // test.
    return t.Kind == TEditCommandKind::Rich && t.Rich->document()->isRedoAvailable();
}

bool EditRedo() {
    if (!EditCanRedo()) return false;
    const TEditCommandTarget t = EditCommandTarget();
    if (IRichEditFrame* frame = ParentRichEditFrame(t.Rich))
        frame->RedoExecute();
    else
        t.Rich->redo();
    return true;
}

bool EditCanCopy() {
    const TEditCommandTarget t = EditCommandTarget();
    // Copying changes nothing, so a read-only edit with a selection qualifies, unlike for delete.
    if (EditCommandPlainUsable(t) || t.Kind == TEditCommandKind::Combo) return EditCommandHasSelection(t);
    if (t.Kind == TEditCommandKind::Rich) return t.Rich->textCursor().hasSelection();
    return false;
}

bool EditCopy() {
    if (!EditCanCopy()) return false;
    const TEditCommandTarget t = EditCommandTarget();
    // The rich editor's copy puts both its formatted and its plain text on
    // the clipboard.
    if (t.Rich)
        t.Rich->copy();
    else if (t.Line)
        t.Line->copy();
    else if (t.Plain)
        t.Plain->copy();
    return true;
}

bool EditCanPaste() {
    const TEditCommandTarget t = EditCommandTarget();
    if (EditCommandPlainUsable(t)) return EditCommandWritable(t) && EditCommandClipboardHasText();
    if (t.Kind == TEditCommandKind::Combo) return EditCommandClipboardHasText();
    // The rich editor judges the clipboard itself, so formats other than text can enable the
    // command too.
    if (t.Kind == TEditCommandKind::Rich) return !t.Rich->isReadOnly() && t.Rich->canPaste();
    return false;
}

bool EditPaste() {
    if (!EditCanPaste()) return false;
    const TEditCommandTarget t = EditCommandTarget();
    if (t.Rich)
        t.Rich->paste();
    else if (t.Line)
        t.Line->paste();
    else if (t.Plain)
        t.Plain->paste();
    return true;
}

bool EditCanSelectAll() {
    const TEditCommandTarget t = EditCommandTarget();
    if (EditCommandPlainUsable(t)) return !EditCommandAllSelected(t);
    // Neither kind is checked for an existing full selection, so the command stays enabled after
    // it has run.
    return t.Kind == TEditCommandKind::Combo || t.Kind == TEditCommandKind::Rich;
}

bool EditSelectAll() {
    if (!EditCanSelectAll()) return false;
    const TEditCommandTarget t = EditCommandTarget();
    if (t.Rich)
        t.Rich->selectAll();
    else if (t.Line)
        t.Line->selectAll();
    else if (t.Plain)
        t.Plain->selectAll();
    return true;
}

bool EditCanDelete() {
    const TEditCommandTarget t = EditCommandTarget();
    if (EditCommandPlainUsable(t)) return EditCommandWritable(t) && EditCommandHasSelection(t);
    if (t.Kind == TEditCommandKind::Combo) return EditCommandHasSelection(t);
    if (t.Kind == TEditCommandKind::Rich) return !t.Rich->isReadOnly() && t.Rich->textCursor().hasSelection();
    return false;
}

bool EditDelete() {
    if (!EditCanDelete()) return false;
    const TEditCommandTarget t = EditCommandTarget();
    if (t.Rich) {
        // textCursor() returns a copy, so the cursor is set back to take effect as the editor's
        // caret.
        QTextCursor cursor = t.Rich->textCursor();
        cursor.removeSelectedText();
        t.Rich->setTextCursor(cursor);
    } else {
        EditCommandRemoveSelection(t);
    }
    return true;
}

bool EditCut() {
    // On a read-only edit the copy still happens and the delete is refused: the result is false
    // although the clipboard has changed.
    return EditCopy() && EditDelete();
}

IRichEditFrame* ParentRichEditFrame(QWidget* Control) {
    // The cast goes from a widget sideways to an interface, so it is done at run time on each
    // parent in turn; the nearest match wins.
    for (QWidget* p = Control ? Control->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* frame = dynamic_cast<IRichEditFrame*>(p)) return frame;
    return nullptr;
}

void MarkUndoBroken(QTextDocument* Document, const QString& ErrorClass, const QString& Message) {
    if (!Document) return;
    // The class property is the mark itself. RichEditUndo asks only whether it is set, so even an
    // empty class name counts as broken.
    Document->setProperty(EditCommandBrokenClass, ErrorClass);
    Document->setProperty(EditCommandBrokenMessage, Message);
}

void SetUndoGroupDepth(QTextDocument* Document, int Depth) {
    if (Document) Document->setProperty(EditCommandGroupDepth, Depth);
}

int UndoGroupDepth(const QTextDocument* Document) {
    // A document on which no depth was ever set answers 0, since an unset property converts to 0.
    return Document ? Document->property(EditCommandGroupDepth).toInt() : 0;
}

void RichEditUndo(QTextEdit* Editor, bool Changed) {
    if (!Editor) return;
    QTextDocument* document = Editor->document();
    // An invalid QVariant removes a dynamic property. Without this, a mark left from earlier would
    // make a good undo look broken.
    document->setProperty(EditCommandBrokenClass, QVariant());
    document->setProperty(EditCommandBrokenMessage, QVariant());
    // The editor's change notice waits until it is known whether the undo
    // worked: a broken one reports a change only when asked to.
    int contentChanges = 0;
    {
        // Only the editor's own signals are held back; the document still emits contentsChanged,
        // which the counter listens to.
        const QSignalBlocker blocker(Editor);
        const QMetaObject::Connection counting =
            QObject::connect(document, &QTextDocument::contentsChanged, [&contentChanges] { ++contentChanges; });
        Editor->undo();
        // The counter is captured by reference, so the connection must end before that local
        // variable does.
        QObject::disconnect(counting);
    }
    // What the blocked editor could not tell its listeners.
    QMetaObject::invokeMethod(Editor, "undoAvailable", Qt::DirectConnection, Q_ARG(bool, document->isUndoAvailable()));
    QMetaObject::invokeMethod(Editor, "redoAvailable", Qt::DirectConnection, Q_ARG(bool, document->isRedoAvailable()));
    const QVariant broken = document->property(EditCommandBrokenClass);
    if (!broken.isValid()) {
        // However many changes the undo made, listeners hear of one: three give a single
        // textChanged, none gives none.
        if (contentChanges > 0) QMetaObject::invokeMethod(Editor, "textChanged", Qt::DirectConnection);
        return;
    }
    // Read before the properties are cleared below.
    const QString message = document->property(EditCommandBrokenMessage).toString();
    document->setProperty(EditCommandBrokenClass, QVariant());
    document->setProperty(EditCommandBrokenMessage, QVariant());
    // The log names the editor by the class of its nearest frame or window: class TForm and object
    // Memo give "TForm.Memo". An editor without parents keeps its bare object name.
    QString name = Editor->objectName();
    for (QWidget* p = Editor->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow() || dynamic_cast<IRichEditFrame*>(p)) {
            name = QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('.') + name;
            break;
        }
    }
    AddLog(QStringLiteral("UndoBroken ") + name + QLatin1Char(' ') + broken.toString() + QLatin1Char(' ') + message +
           QStringLiteral(" GroupModeCount ") + QString::number(UndoGroupDepth(document)));
    // The steps left cannot be trusted: drop them all and lay the document
    // out anew from what it holds.
    document->clearUndoRedoStacks();
    {
        // Laying out again is no change of the text.
        const QSignalBlocker blocker(Editor);
        // Start 0 and the full character count take in the whole document.
        document->markContentsDirty(0, document->characterCount());
    }
    Editor->viewport()->update();
    if (Changed) QMetaObject::invokeMethod(Editor, "textChanged", Qt::DirectConnection);
}

void SetGetDateTimeTextHook(TGetDateTimeTextHook Hook) {
    EditCommandDateTimeHook() = std::move(Hook);
}

namespace {

QString EditCommandDateTimeText(QWidget* Owner, bool ShowDialog) {
    const TGetDateTimeTextHook& hook = EditCommandDateTimeHook();
    // An empty hook falls back to the date-time dialog's function.
    return hook ? hook(Owner, ShowDialog) : GetDateTimeText(Owner, ShowDialog);
}

void EditCommandInsertInto(QLineEdit* Line, QPlainTextEdit* Plain, bool ShowDialog) {
    // Callers pass exactly one of Line and Plain; the other is null.
    QWidget* control = Line ? static_cast<QWidget*>(Line) : Plain;
    const QString text = EditCommandDateTimeText(control->parentWidget(), ShowDialog);
    // Inserting an empty text would still delete the selection, so nothing is touched.
    if (text.isEmpty()) return;
    if (Line) {
        // Replaces the selection and leaves the caret after the text, with
        // the step undoable.
        Line->insert(text);
    } else {
        QTextCursor cursor = Plain->textCursor();
        cursor.insertText(text);
        Plain->setTextCursor(cursor);
    }
}

} // namespace

bool InsertDateTimeIntoControl(QWidget* Control, bool ShowDialog) {
    if (!Control) return false;
    // A combo box's inner edit is exchanged for the combo box, so the class-name test for line
    // edits below does not turn it away.
    if (auto* combo = qobject_cast<QComboBox*>(Control->parentWidget());
        combo && combo->lineEdit() == Control)
        Control = combo;
    if (auto* combo = qobject_cast<QComboBox*>(Control)) {
        if (!combo->isEditable() || !combo->lineEdit()) return false;
        const QString text = EditCommandDateTimeText(combo->parentWidget(), ShowDialog);
        if (!text.isEmpty()) combo->lineEdit()->insert(text);
        // True means the control is of a handled kind, even when no text came back and nothing was
        // inserted.
        return true;
    }
    if (auto* line = qobject_cast<QLineEdit*>(Control)) {
        // Exactly the program's edit (not a search box or other kin), or an
        // in-place editor of a view.
        if (qstrcmp(line->metaObject()->className(), "TEdit") != 0 && !EditCommandOwningView(line)) return false;
        EditCommandInsertInto(line, nullptr, ShowDialog);
        return true;
    }
    // Only the program's memo is taken here; another plain-text edit is reached only as the editor
    // of a view passed in as Control.
    if (auto* memo = qobject_cast<TMemo*>(Control)) {
        EditCommandInsertInto(nullptr, memo, ShowDialog);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(Control)) {
        const QString text = EditCommandDateTimeText(rich, ShowDialog);
        if (!text.isEmpty()) rich->insertPlainText(text);
        return true;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(Control)) {
        if (!TEditCommandViewState::IsEditing(view)) return false;
        // The view is asked first for the widget of its current cell. If it has none, the focused
        // widget serves, provided it lies inside the viewport.
        QWidget* editor = view->indexWidget(view->currentIndex());
        if (!editor) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && view->viewport()->isAncestorOf(focus)) editor = focus;
        }
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            EditCommandInsertInto(line, nullptr, ShowDialog);
            return true;
        }
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
            EditCommandInsertInto(nullptr, plain, ShowDialog);
            return true;
        }
    }
    return false;
}

void SetGridEditing(QAbstractItemView* Grid, bool Editing, bool KeepAutoComplete) {
    if (!Grid) return;
    const QModelIndex current = Grid->currentIndex();
    if (Editing) {
        Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        // An invalid current index opens no editor, but the triggers set above still apply.
        if (current.isValid() && !TEditCommandViewState::IsEditing(Grid)) Grid->edit(current);
    } else {
        // This only keeps new editors from opening; one already open is closed below.
        Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (QWidget* editor = Grid->indexWidget(current); editor && TEditCommandViewState::IsEditing(Grid)) {
            // Committing must come first, as closing alone would drop what was typed. Both slots
            // are protected in the view and are therefore called by name.
            QMetaObject::invokeMethod(Grid, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(Grid, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        }
    }
    // From here on an editor must be open, so switching editing off normally ends here.
    if (KeepAutoComplete || !TEditCommandViewState::IsEditing(Grid)) return;
    QWidget* focus = QApplication::focusWidget();
    // The focus may be on the grid or on a widget inside it, such as the editor; elsewhere the
    // completer is left alone.
    if (focus != Grid && !(focus && Grid->isAncestorOf(focus))) return;
    DisableShellAutoComplete(Grid->indexWidget(Grid->currentIndex()));
}

void DisableShellAutoComplete(QWidget* Window) {
    // A null Window matches neither cast, so a cell without an editor passes through without
    // effect.
    if (auto* line = qobject_cast<QLineEdit*>(Window))
        line->setCompleter(nullptr);
    else if (auto* combo = qobject_cast<QComboBox*>(Window); combo && combo->isEditable())
        combo->setCompleter(nullptr); // a fixed list has no completer to take away
}
