/*
 * Runs the edit commands against real Qt controls in a shown, active window. The cut, copy, undo
 * and similar commands take no target, so a test first moves the focus and then checks the
 * returned bool, the text and the clipboard. Date insertion and grid editing get their control as
 * an argument instead. A counting frame, an undo step that reports damage and a hook for the date
 * text let the tests see which route a command took. Clipboard, hook and action log are shared by
 * the whole process, so they are set to a known state before they are read.
 */
#include "core/settings/ActionLog.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// What every "can" test answers for the focused control.
struct EditCommandsAnswers {
    bool Undo, Redo, Copy, Paste, SelectAll, Delete;
};

// The braces fill the struct by position, so the calls must stay in the order of its fields; two
// swapped calls would still compile.
EditCommandsAnswers EditCommandsNow() {
    return {EditCanUndo(), EditCanRedo(), EditCanCopy(), EditCanPaste(), EditCanSelectAll(), EditCanDelete()};
}

// Gives each answer a fixed place and a dash for no, so a failed comparison shows at once which
// answer differs. "--CPAD" means no undo and no redo, but copy, paste, select all and delete.
std::string EditCommandsText(const EditCommandsAnswers& a) {
    std::string s;
    s += a.Undo ? "U" : "-";
    s += a.Redo ? "R" : "-";
    s += a.Copy ? "C" : "-";
    s += a.Paste ? "P" : "-";
    s += a.SelectAll ? "A" : "-";
    s += a.Delete ? "D" : "-";
    return s;
}

// A rich-text frame that counts the commands it gets.
class EditCommandsFrame : public QWidget, public IRichEditFrame {
public:
    // The editor is a child of the frame, so a walk up its parents meets the frame. Qt's parent
    // ownership frees both the editor and the layout.
    explicit EditCommandsFrame(QWidget* Parent) : QWidget(Parent), Editor(new QTextEdit(this)) {
        (new QVBoxLayout(this))->addWidget(Editor);
    }
    // Only counts and leaves the editor alone. Text that stays the same after an undo command
    // therefore proves that the command went to the frame.
    void UndoExecute() override { ++Undos; }
    void RedoExecute() override { ++Redos; }
    QTextEdit* Editor;
    int Undos = 0, Redos = 0;
};

// An undo step whose engine finds its list damaged.
class EditCommandsBrokenStep : public QAbstractUndoItem {
public:
    explicit EditCommandsBrokenStep(QTextDocument* Document) : FDocument(Document) {}
    // Runs inside the document's own undo and reverts nothing. It only reports the damage, with an
    // error class and a message that the test later looks for in the log.
    void undo() override { MarkUndoBroken(FDocument, QStringLiteral("ERVUndoError"), QStringLiteral("list damaged")); }
    void redo() override {}

private:
    // Not owned. The document owns the steps appended to it, so it outlives this pointer.
    QTextDocument* FDocument;
};

// Editors of the grid come with a completion, as the platform's do.
class EditCommandsCompletingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The completer is a child of the editor and goes away with it. Without one here, the grid
    // editing test could not tell a kept completion from a removed one.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* editor = new QLineEdit(Parent);
        editor->setCompleter(new QCompleter(QStringList{"alpha", "beta"}, editor));
        return editor;
    }
};

// Holds one control of each kind in a single window, so that focus can move between them within a
// test. The controls are children of Window, which frees them.
class EditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&Window);
        for (QWidget* w : std::initializer_list<QWidget*>{Edit, ReadOnly, Memo, Rich, Combo, Fixed, Grid, Button})
            layout->addWidget(w);
        ReadOnly->setReadOnly(true);
        // Only an editable combo has a line edit to work on. Fixed stays a plain list and covers
        // the combo that has no text commands.
        Combo->setEditable(true);
        Fixed->addItems({"one", "two"});
        Model.setRowCount(2);
        Model.setColumnCount(2);
        Model.setItem(0, 0, new QStandardItem("cell"));
        Grid->setModel(&Model);
        // The view does not take ownership of a delegate, so the grid is also given as its parent.
        Grid->setItemDelegate(new EditCommandsCompletingDelegate(Grid));
        Window.show();
        // Keyboard focus goes to widgets of the active window; without this the check in Focus
        // would fail.
        QApplication::setActiveWindow(&Window);
        // Whether paste is possible depends on the clipboard, so it must not be left to what ran
        // earlier.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        SetGetDateTimeTextHook({});
    }
    // A test's hook may hold references to its local variables, so it must not stay installed
    // after the test.
    void TearDown() override { SetGetDateTimeTextHook({}); }
    // A failed assertion here leaves only this helper, not the calling test, which then goes on
    // with the wrong focus and reports further failures.
    void Focus(QWidget* W) {
        W->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), W);
    }
    // Returns null when no line edit has the focus after the edit call, so callers assert on the
    // result before they use it.
    QLineEdit* OpenGridEditor() {
        Grid->setCurrentIndex(Model.index(0, 0));
        Grid->setFocus();
        Grid->edit(Model.index(0, 0));
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor;
    }

    // Declared before the controls because their initializers take its address as parent.
    QWidget Window;
    TEdit* Edit = new TEdit(&Window);
    TEdit* ReadOnly = new TEdit(&Window);
    TMemo* Memo = new TMemo(&Window);
    QTextEdit* Rich = new QTextEdit(&Window);
    QComboBox* Combo = new QComboBox(&Window);
    QComboBox* Fixed = new QComboBox(&Window);
    QTableView* Grid = new QTableView(&Window);
    QPushButton* Button = new QPushButton(&Window);
    QStandardItemModel Model;
};

// The cases run in order on the same controls and build on each other. The "x" typed in one case
// is why the next one still expects undo, and the undone typing in the rich editor is why its
// read-only case still expects redo.
TEST_F(EditCommandsTest, testsFollowTheKindOfTheFocusedControl) {
    Edit->setText("hello");
    Edit->setSelection(0, 2);
    ReadOnly->setText("fixed");
    Memo->setPlainText("memo");
    Rich->setPlainText("rich");
    Combo->setEditText("combo");
    // Prepare runs after the focus has moved, so the selection or typing it makes is the last
    // thing to happen before the answers are read.
    struct Case {
        const char* Name;
        QWidget* Focus;
        std::function<void()> Prepare;
        const char* Expected;
    };
    // Select all is refused for an edit or memo whose text is already selected whole, but still
    // offered for the rich editor and the combo. The combo also offers no undo after typing.
    // Read-only controls keep copy and select all and lose paste and delete.
    const std::vector<Case> cases = {
        {"edit with selection", Edit, [] {}, "--CPAD"},
        {"edit all selected", Edit, [this] { Edit->selectAll(); }, "--CP-D"},
        {"edit no selection", Edit, [this] { Edit->deselect(); }, "---PA-"},
        {"edit after typing", Edit, [this] { QTest::keyClicks(Edit, "x"); }, "U--PA-"},
        {"edit, clipboard empty", Edit, [] { QGuiApplication::clipboard()->clear(); }, "U---A-"},
        {"read-only, selection", ReadOnly, [this] { ReadOnly->setSelection(1, 2); }, "--C-A-"},
        {"read-only, none", ReadOnly, [this] { ReadOnly->deselect(); }, "----A-"},
        {"memo", Memo, [this] { QTextCursor c = Memo->textCursor(); c.setPosition(0); c.setPosition(2, QTextCursor::KeepAnchor); Memo->setTextCursor(c); }, "--CPAD"},
        {"memo all selected", Memo, [this] { Memo->selectAll(); }, "--CP-D"},
        {"rich, nothing", Rich, [] {}, "---PA-"},
        {"rich typed and undone", Rich,
         [this] { QTest::keyClicks(Rich, "ab"); Rich->undo(); Rich->selectAll(); }, "-RCPAD"},
        {"rich read-only", Rich, [this] { Rich->setReadOnly(true); Rich->selectAll(); }, "-RC-A-"},
        {"combo with selection", Combo, [this] { Combo->lineEdit()->setSelection(0, 3); QTest::keyClicks(Combo, "z"); Combo->lineEdit()->selectAll(); }, "--CPAD"},
        {"combo no selection", Combo, [this] { Combo->lineEdit()->deselect(); }, "---PA-"},
        {"fixed combo", Fixed, [] {}, "------"},
        {"grid not editing", Grid, [] {}, "------"},
        {"button", Button, [] {}, "------"},
    };
    for (const Case& c : cases) {
        // Set again for each case, because one of them empties the clipboard and the later ones
        // expect paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        Focus(c.Focus);
        c.Prepare();
        QCoreApplication::processEvents();
        EXPECT_EQ(EditCommandsText(EditCommandsNow()), c.Expected) << c.Name;
    }
}

// With a cell editor open, the focused widget is a line edit and the answers match those of a
// plain edit. The cut puts "cell" in place of "clip" on the clipboard, so the paste brings the
// same text back.
TEST_F(EditCommandsTest, aGridCountsOnlyWhileItsEditorIsOpen) {
    QLineEdit* editor = OpenGridEditor();
    ASSERT_NE(editor, nullptr);
    // The editor opens with its text selected whole.
    EXPECT_EQ(EditCommandsText(EditCommandsNow()), "--CP-D");
    editor->deselect();
    EXPECT_EQ(EditCommandsText(EditCommandsNow()), "---PA-");
    EXPECT_TRUE(EditSelectAll());
    EXPECT_TRUE(EditCut());
    EXPECT_EQ(editor->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "cell");
    EXPECT_TRUE(EditPaste());
    EXPECT_EQ(editor->text(), "cell");
    EXPECT_TRUE(EditCanUndo());
    EXPECT_FALSE(EditCanRedo());
}

// A command returns whether it did its work, and a refused one leaves the text alone. The steps
// share one clipboard, so their order matters.
TEST_F(EditCommandsTest, commandsRunOnlyWhenTheirTestHolds) {
    Edit->setText("hello");
    Focus(Edit);
    // The second argument is a length: three characters from position 1 of "hello" are "ell", and
    // the cut leaves "ho".
    Edit->setSelection(1, 3);
    EXPECT_TRUE(EditCut());
    EXPECT_EQ(Edit->text(), "ho");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ell");
    EXPECT_TRUE(EditUndo());
    EXPECT_EQ(Edit->text(), "hello");
    EXPECT_FALSE(EditRedo()); // edits have no redo command
    Edit->setSelection(0, 1);
    EXPECT_TRUE(EditDelete());
    EXPECT_EQ(Edit->text(), "ello");
    EXPECT_FALSE(EditDelete()); // nothing selected now
    EXPECT_FALSE(EditCopy());
    EXPECT_TRUE(EditSelectAll());
    EXPECT_FALSE(EditSelectAll());

    ReadOnly->setText("fixed");
    Focus(ReadOnly);
    ReadOnly->selectAll();
    EXPECT_FALSE(EditCut()); // copied, but not deleted
    // The refused cut has still replaced the clipboard text, which is why the combo further down
    // receives "fixed" when it pastes.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "fixed");
    EXPECT_EQ(ReadOnly->text(), "fixed");
    EXPECT_FALSE(EditPaste());

    Combo->setEditText("abc");
    Focus(Combo);
    EXPECT_TRUE(EditSelectAll());
    EXPECT_TRUE(EditDelete());
    EXPECT_EQ(Combo->currentText(), "");
    EXPECT_TRUE(EditPaste());
    EXPECT_EQ(Combo->currentText(), "fixed");
    // Refused although the paste has just changed the text, in line with the missing undo answer
    // for combos.
    EXPECT_FALSE(EditUndo());

    Focus(Button);
    EXPECT_FALSE(EditSelectAll());
    EXPECT_FALSE(EditCut());
}

TEST_F(EditCommandsTest, richUndoAndRedoGoThroughTheEnclosingFrame) {
    auto* frame = new EditCommandsFrame(&Window);
    Window.layout()->addWidget(frame);
    frame->show();
    // It never gets the focus; it only shows that the search for a frame passes through an outer
    // editor.
    auto* inner = new QTextEdit(frame->Editor); // nested: the outer editor counts
    Focus(frame->Editor);
    QTest::keyClicks(frame->Editor, "abc");
    EXPECT_EQ(ParentRichEditFrame(frame->Editor), frame);
    EXPECT_EQ(ParentRichEditFrame(inner), frame);
    // The frame does not count as its own enclosing frame, and the window above it is not one.
    EXPECT_EQ(ParentRichEditFrame(frame), nullptr);
    EXPECT_TRUE(EditUndo());
    EXPECT_EQ(frame->Undos, 1);
    EXPECT_EQ(frame->Editor->toPlainText(), "abc"); // the frame's command did it, not the editor
    // The frame only counted the undo, so the editor is undone directly. Otherwise there would be
    // nothing to redo and the redo command would be refused.
    frame->Editor->undo();
    EXPECT_TRUE(EditRedo());
    EXPECT_EQ(frame->Redos, 1);

    // Without a frame the editor's own undo and redo run.
    Focus(Rich);
    // Both keystrokes join into one undo step, so a single undo empties the editor and a single
    // redo restores "xy".
    QTest::keyClicks(Rich, "xy");
    EXPECT_TRUE(EditUndo());
    EXPECT_EQ(Rich->toPlainText(), "");
    EXPECT_TRUE(EditRedo());
    EXPECT_EQ(Rich->toPlainText(), "xy");
    Rich->selectAll();
    EXPECT_TRUE(EditCut());
    EXPECT_EQ(Rich->toPlainText(), "");
    EXPECT_TRUE(EditPaste());
    EXPECT_EQ(Rich->toPlainText(), "xy");
}

TEST_F(EditCommandsTest, aDamagedUndoListIsLoggedAndDropped) {
    ClearActionLogForTesting();
    Rich->setObjectName("NoteEd");
    Focus(Rich);
    QTest::keyClicks(Rich, "text");
    QTextDocument* document = Rich->document();
    // The depth is set only so that it can be found again in the log line, as GroupModeCount 2.
    SetUndoGroupDepth(document, 2);
    // Appended after the typing, so it is the first step to be undone. The document takes
    // ownership of it.
    document->appendUndoItem(new EditCommandsBrokenStep(document));
    QSignalSpy changed(Rich, &QTextEdit::textChanged);
    EXPECT_TRUE(EditUndo());
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains("UndoBroken QWidget.NoteEd ERVUndoError list damaged GroupModeCount 2")) << log.toStdString();
    EXPECT_EQ(log.count("UndoBroken"), 1);
    // The whole history is dropped, not just the broken step. The typed text stays but can no
    // longer be undone.
    EXPECT_FALSE(document->isUndoAvailable());
    EXPECT_FALSE(document->isRedoAvailable());
    EXPECT_EQ(Rich->toPlainText(), "text");
    EXPECT_GE(changed.count(), 1);

    // Without Changed no change is reported; an intact undo logs nothing.
    QTest::keyClicks(Rich, "s");
    document->appendUndoItem(new EditCommandsBrokenStep(document));
    QSignalSpy quiet(Rich, &QTextEdit::textChanged);
    // Called directly with the editor, and with the flag that keeps the text change signal from
    // being sent.
    RichEditUndo(Rich, false);
    EXPECT_EQ(quiet.count(), 0);
    ClearActionLogForTesting();
    QTest::keyClicks(Rich, "!");
    RichEditUndo(Rich, true);
    // The "s" outlived the dropped history and "!" began a new one, so undoing "texts!" takes back
    // only the last character.
    EXPECT_EQ(Rich->toPlainText(), "texts");
    EXPECT_FALSE(ActionLogText().contains("UndoBroken"));
}

TEST_F(EditCommandsTest, dateAndTimeGoIntoEveryKindHandled) {
    QList<QWidget*> owners;
    // Takes the place of the date dialog. The two different texts show which flag was passed on,
    // and the list shows which widget was named as owner.
    SetGetDateTimeTextHook([&owners](QWidget* Owner, bool ShowDialog) {
        owners << Owner;
        return ShowDialog ? QStringLiteral("16.12.2026 11:30") : QStringLiteral("now");
    });
    Edit->setText("abcd");
    Edit->setSelection(1, 2);
    EXPECT_TRUE(InsertDateTimeIntoControl(Edit, true));
    EXPECT_EQ(Edit->text(), "a16.12.2026 11:30d");
    // "bc" was replaced by 16 characters starting at position 1, so the cursor stands behind them
    // at 1 + 16 = 17.
    EXPECT_EQ(Edit->cursorPosition(), 17);
    EXPECT_FALSE(Edit->hasSelectedText());
    // For an edit the owner passed on is the window, and the same holds for the combo below, while
    // the rich editor passes itself.
    EXPECT_EQ(owners.value(0), &Window);

    Memo->setPlainText("xy");
    QTextCursor cursor = Memo->textCursor();
    cursor.setPosition(1);
    Memo->setTextCursor(cursor);
    EXPECT_TRUE(InsertDateTimeIntoControl(Memo, false));
    EXPECT_EQ(Memo->toPlainText(), "xnowy");
    EXPECT_EQ(Memo->textCursor().position(), 4);

    Rich->setPlainText("r");
    Rich->moveCursor(QTextCursor::End);
    EXPECT_TRUE(InsertDateTimeIntoControl(Rich, false));
    EXPECT_EQ(Rich->toPlainText(), "rnow");
    EXPECT_EQ(owners.last(), Rich);

    Combo->setEditText("c");
    EXPECT_TRUE(InsertDateTimeIntoControl(Combo, false));
    EXPECT_EQ(Combo->currentText(), "cnow");
    EXPECT_EQ(owners.last(), &Window);

    QLineEdit* editor = OpenGridEditor();
    ASSERT_NE(editor, nullptr);
    // The grid is passed, but the text goes into its open cell editor.
    EXPECT_TRUE(InsertDateTimeIntoControl(Grid, false));
    EXPECT_EQ(editor->text(), "now"); // the selected cell text was replaced

    // Other kinds are not handled, and change nothing.
    QLineEdit plain(&Window);
    TMySearchEdit search(&Window);
    QPlainTextEdit other(&Window);
    // Being a line edit or a plain text edit is not enough to be handled. A combo without a text
    // field and a null pointer are refused too.
    for (QWidget* w : std::initializer_list<QWidget*>{&plain, &search, &other, Fixed, Button, nullptr})
        EXPECT_FALSE(InsertDateTimeIntoControl(w, false));
    EXPECT_EQ(plain.text(), "");
    EXPECT_EQ(search.text(), "");

    // An empty text (the dialog cancelled) leaves the control as it was.
    SetGetDateTimeTextHook([](QWidget*, bool) { return QString(); });
    Edit->setText("kept");
    // True means that the kind of control is handled, not that text was inserted.
    EXPECT_TRUE(InsertDateTimeIntoControl(Edit, true));
    EXPECT_EQ(Edit->text(), "kept");
}

TEST_F(EditCommandsTest, gridEditingSwitchesTriggersEditorAndCompletion) {
    Grid->setCurrentIndex(Model.index(0, 0));
    Focus(Grid);
    // Opens an editor on the current cell, so a current index must be set first. The last argument
    // decides whether the editor keeps its completion.
    SetGridEditing(Grid, true, true);
    auto* editor = qobject_cast<QLineEdit*>(Grid->indexWidget(Model.index(0, 0)));
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor->completer(), nullptr); // kept
    EXPECT_TRUE(Grid->editTriggers() & QAbstractItemView::AnyKeyPressed);

    SetGridEditing(Grid, false, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid->indexWidget(Model.index(0, 0)), nullptr);
    EXPECT_EQ(Grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    Focus(Grid);
    SetGridEditing(Grid, true, false);
    editor = qobject_cast<QLineEdit*>(Grid->indexWidget(Model.index(0, 0)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->completer(), nullptr);

    QLineEdit line(&Window);
    line.setCompleter(new QCompleter(QStringList{"a"}, &line));
    DisableShellAutoComplete(&line);
    EXPECT_EQ(line.completer(), nullptr);
    // Null is accepted; the call only has to return.
    DisableShellAutoComplete(nullptr);

    // An editable combo loses its completer; a fixed list is left alone,
    // without Qt's warning about a completer on a non-editable combo.
    QComboBox editable(&Window);
    editable.setEditable(true);
    // Qt gives an editable combo a completer of its own. Without this check the test below could
    // pass with nothing removed.
    ASSERT_NE(editable.completer(), nullptr);
    DisableShellAutoComplete(&editable);
    EXPECT_EQ(editable.completer(), nullptr);
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture a local list. It is cleared since it would keep its content if the test ran again.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    QComboBox fixed(&Window);
    DisableShellAutoComplete(&fixed);
    // The handler serves the whole process, so the former one is put back before the result is
    // checked.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());
}

} // namespace
