// The note editor's own formatting commands on a real frame: clearing
// formatting, the format painter, changing case, typed font names, the
// date into the tab's rename editor, the editor background, the colour
// menus, the horizontal line, Shift+click cells and the dialogs' undo.
#include "core/settings/SettingsItems.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include "modules/editor/dialogs/RVParaDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QPushButton>
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVColorCombo.h"
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the formatting commands of the note editor on a real frame, mostly by calling the slot
// behind a menu entry or button. A test builds a body and style table, loads them as a stored
// note, sets the selection, calls the command, and then reads text, styles and colours back by
// document position. Dialogs are either replaced by a hook, which has to be set before the command
// and cleared afterwards, or answered by a handler prepared before the blocking call. Several
// tests end with a single undo, which must take back the whole command.
class RichEditCommandsDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        // The hook and the background setting outlive a single test, so they are put back here
        // even when an assertion ended the test early.
        SetGetDateTimeTextHook(nullptr);
        Settings::Notes::BackColor.Set(clNone);
        EditorDBTest::TearDown();
    }
    TRichEditFrame* Shown(const TRVBody& body, const TRVStyle& style = TRVStyle()) {
        TNote* note = StoredNote(QStringLiteral("Commands"), {Rtf(body, style)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    TRichEditFrame* Plain(const QString& text) {
        TRVBody body;
        body.push_back(Block(Para({Text(text)})));
        return Shown(body);
    }
    // The result refers into the editor's style table, so read it before the next edit, which may
    // add styles.
    static const TFontInfo& StyleAt(TRichEditFrame* F, int pos) {
        const TRVItemData d = TRVDocument::ItemAt(F->RichViewEdit->document(), pos);
        return F->RichViewEdit->Style().TextStyles[size_t(F->RichViewEdit->Style().ValidTextNo(d.StyleNo))];
    }
    // Works for a position anywhere in the paragraph, because the block that contains it is looked
    // up first.
    static const TParaInfo& ParaAt(TRichEditFrame* F, int pos) {
        const TRVParaData p = TRVDocument::ParaOfBlock(F->RichViewEdit->document()->findBlock(pos));
        return F->RichViewEdit->Style().ParaStyles[size_t(F->RichViewEdit->Style().ValidParaNo(p.ParaNo))];
    }
    // This name would hide the base fixture's Text, which builds an item from a string; the using
    // declaration below keeps both callable, told apart by their arguments.
    static QString Text(TRichEditFrame* F) { return F->RichViewEdit->toPlainText(); }
    using EditorDBTest::Text;
};

// "plain BOLD link" centred, BOLD bold, link a link to a target.
TRVBody FormattedBody(TRVStyle& style) {
    TFontInfo bold = style.TextStyles[0];
    bold.Style = rvfsBold;
    // The bold style has to stay the last one pushed, because its index is taken further down as
    // the size less one.
    style.TextStyles.push_back(bold);
    TParaInfo centred = style.ParaStyles[0];
    centred.Alignment = rvaCenter;
    style.ParaStyles.push_back(centred);
    // The link style is not added but found among the existing ones by its Jump flag. With several
    // the last one wins, and with none the index stays -1.
    int link = -1;
    for (size_t i = 0; i < style.TextStyles.size(); ++i)
        if (style.TextStyles[i].Jump) link = int(i);
    TRVItemData b;
    b.Text = QStringLiteral("BOLD ");
    b.StyleNo = int(style.TextStyles.size()) - 1;
    TRVItemData l;
    l.Text = QStringLiteral("link");
    l.StyleNo = link;
    l.Tag = QStringLiteral("https://example.org/x");
    TRVItemData p;
    p.Text = QStringLiteral("plain ");
    TRVParaData para;
    para.ParaNo = int(style.ParaStyles.size()) - 1;
    // This order puts "plain " at 0 to 5, "BOLD " at 6 to 10 and "link" at 11 to 14, the positions
    // that the tests rely on.
    para.Items = {p, b, l};
    TRVBlockData block;
    block.Para = para;
    return {block};
}

TEST_F(RichEditCommandsDBTest, clearingInsideAParagraphKeepsItsAlignmentACaretResetsItAndLinksStayLinks) {
    TRVStyle style;
    const TRVBody body = FormattedBody(style);
    TRichEditFrame* F = Shown(body, style);
    ASSERT_TRUE(StyleAt(F, 7).Bold());
    ASSERT_EQ(ParaAt(F, 0).Alignment, rvaCenter);
    // Selects the four letters of "BOLD" without the blank behind them, so the range lies inside
    // the paragraph and just the character formatting may go.
    F->RichViewEdit->SetSelection(6, 10);
    F->ClearFormatExecute();
    EXPECT_FALSE(StyleAt(F, 7).Bold());
    EXPECT_EQ(ParaAt(F, 0).Alignment, rvaCenter);
    // One undo step takes it back.
    F->RichViewEdit->undo();
    EXPECT_TRUE(StyleAt(F, 7).Bold());
    // A caret: the whole paragraph.
    F->RichViewEdit->SetSelection(2, 2);
    F->ClearFormatExecute();
    EXPECT_FALSE(StyleAt(F, 7).Bold());
    EXPECT_EQ(ParaAt(F, 0).Alignment, rvaLeft);
    // Position 13 is the "n" of "link". The caret at 2 cleared the whole paragraph, yet the link
    // keeps its jump style, its underline and its target.
    const TRVItemData link = TRVDocument::ItemAt(F->RichViewEdit->document(), 13);
    EXPECT_TRUE(StyleAt(F, 13).Jump);
    EXPECT_TRUE(StyleAt(F, 13).Underline());
    EXPECT_EQ(link.Tag, QStringLiteral("https://example.org/x"));
    EXPECT_EQ(Text(F), QStringLiteral("plain BOLD link"));
}

TEST_F(RichEditCommandsDBTest, clearingWholeParagraphsRemovesListsAndCheckBoxes) {
    TRichEditFrame* F = Plain(QStringLiteral("one"));
    QTextCursor C = F->RichViewEdit->textCursor();
    C.movePosition(QTextCursor::End);
    C.insertBlock();
    C.insertText(QStringLiteral("two"));
    C.createList(QTextListFormat::ListDisc);
    // An empty selection is enough for AddCheckBoxes to work on the caret's paragraph, so "one"
    // gets a box while "two" stays a list item.
    F->RichViewEdit->SetSelection(0, 0);
    AddCheckBoxes(F->RichViewEdit, F);
    // Without a box the text is "one", a break and "two", 7 characters; a box adds one. The length
    // is the second way to see it, in case the caret's empty selection does not report the box.
    ASSERT_TRUE(SelectionHasCheckBox(F->RichViewEdit) || F->RichViewEdit->toPlainText().size() > 7);
    // The end is worked out anew, since the added box has moved it from 7 to 8.
    F->RichViewEdit->SetSelection(0, F->RichViewEdit->document()->characterCount() - 1);
    F->ClearFormatExecute();
    for (QTextBlock B = F->RichViewEdit->document()->begin(); B.isValid(); B = B.next()) {
        EXPECT_EQ(B.textList(), nullptr) << B.text().toStdString();
        EXPECT_EQ(TRVDocument::ParaOfBlock(B).ListNo, -1);
    }
    // SelectionHasCheckBox looks at the selection, so the document is selected again at its
    // present length before asking.
    F->RichViewEdit->SetSelection(0, F->RichViewEdit->document()->characterCount() - 1);
    EXPECT_FALSE(SelectionHasCheckBox(F->RichViewEdit));
}

TEST_F(RichEditCommandsDBTest, thePainterAppliesOnceAndADoubleClickKeepsItOn) {
    TRVStyle style;
    const TRVBody body = FormattedBody(style); // "plain BOLD link"
    TRichEditFrame* F = Shown(body, style);
    // However slow the machine, two calls count as a double click.
    const int interval = QApplication::styleHints()->mouseDoubleClickInterval();
    // A day in milliseconds is 86,400,000, which still fits an int. The hint belongs to the whole
    // application, so the old value is kept and set again at the end.
    QApplication::styleHints()->setMouseDoubleClickInterval(24 * 3600 * 1000);
    // A caret inside "BOLD" is enough to pick up the bold style.
    F->RichViewEdit->SetSelection(7, 7);
    F->CopyFormatExecute();
    EXPECT_TRUE(F->CopyFormat->isChecked());
    EXPECT_FALSE(F->FCopyFormatLocked);
    F->RichViewEdit->SetSelection(0, 5);
    // The picked-up format is applied on mouse release, so the test makes the selection itself and
    // then calls the release handler.
    F->RichViewEditMouseUpCommands();
    EXPECT_TRUE(StyleAt(F, 2).Bold());
    EXPECT_FALSE(F->CopyFormat->isChecked());
    F->RichViewEdit->undo();
    EXPECT_FALSE(StyleAt(F, 2).Bold());

    // Two clicks within the double-click time: locked for several applications.
    F->RichViewEdit->SetSelection(7, 7);
    // The first call switches the painter on and the second, coming within the interval, locks it
    // instead of switching it off.
    F->CopyFormatExecute();
    F->CopyFormatExecute();
    EXPECT_TRUE(F->FCopyFormatLocked);
    EXPECT_TRUE(F->CopyFormat->isChecked());
    F->RichViewEdit->SetSelection(0, 2);
    F->RichViewEditMouseUpCommands();
    // Selects the middle of "link", so the second application meets a link style and has to make
    // that bold too.
    F->RichViewEdit->SetSelection(12, 14);
    F->RichViewEditMouseUpCommands();
    EXPECT_TRUE(StyleAt(F, 1).Bold());
    EXPECT_TRUE(StyleAt(F, 13).Bold());
    EXPECT_TRUE(F->CopyFormat->isChecked());
    // A later click switches it off.
    F->FCopyFormatClicked = 0;
    F->CopyFormatExecute();
    EXPECT_FALSE(F->CopyFormat->isChecked());
    QApplication::styleHints()->setMouseDoubleClickInterval(interval);
}

TEST_F(RichEditCommandsDBTest, shiftF3CyclesATwoWordPhraseAndUpperCasesAWordPartAfterALetter) {
    TRichEditFrame* F = Plain(QStringLiteral("hello world abcdef"));
    F->RichViewEdit->SetSelection(0, 11);
    // The cycle is capitals at the word starts, then upper case, then lower case, which is the
    // starting text again.
    const char* expected[] = {"Hello World abcdef", "HELLO WORLD abcdef", "hello world abcdef"};
    for (const char* e : expected) {
        F->ChangeCaseExecute(F->ChangeCase);
        EXPECT_EQ(Text(F), QString::fromLatin1(e));
        // The range is selected afresh so that each step works on the same eleven characters,
        // wherever the command left the selection.
        F->RichViewEdit->SetSelection(0, 11);
    }
    // "abcdef" starts at 12, so 14 to 16 is "cd" with a "b" before it. It does not begin a word,
    // and the first step gives "CD" rather than "Cd".
    F->RichViewEdit->SetSelection(14, 16);
    F->ChangeCaseExecute(F->ChangeCase);
    EXPECT_EQ(Text(F), QStringLiteral("hello world abCDef"));
    // The menu entries by their tags; a caret works on its word and stays.
    F->RichViewEdit->SetSelection(2, 2);
    F->ChangeCaseExecute(F->UpperCaseMI);
    EXPECT_EQ(Text(F), QStringLiteral("HELLO world abCDef"));
    // The replaced word must not carry the caret along: it is still after "HE", where it was after
    // "he".
    EXPECT_EQ(F->RichViewEdit->textCursor().position(), 2);
    F->RichViewEdit->SetSelection(0, 5);
    F->ChangeCaseExecute(F->LowerCaseMI);
    EXPECT_EQ(Text(F), QStringLiteral("hello world abCDef"));
}

TEST_F(RichEditCommandsDBTest, anUnknownTypedFontRestoresTheLastValidOne) {
    TRichEditFrame* F = Plain(QStringLiteral("x"));
    {
        // Filling the list would send change signals to the frame; with them blocked, the frame's
        // own record of the last font has to be set by hand below.
        const QSignalBlocker block(F->FontsCB);
        F->FontsCB->clear();
        // This entry carries item data, unlike the two fonts after it. Typing its text is refused
        // below although the list contains it.
        F->FontsCB->addItem(QStringLiteral("Recent"), 99);
        F->FontsCB->addItem(QStringLiteral("Alpha Sans"));
        F->FontsCB->addItem(QStringLiteral("Beta Serif"));
        F->FontsCB->setCurrentIndex(1);
    }
    // Index 1 is "Alpha Sans", the text that must come back after a refused entry.
    F->FLastValidFont = 1;
    F->FontsCB->setEditText(QStringLiteral("No Such Font"));
    EXPECT_FALSE(F->FontsCBAcceptText());
    EXPECT_EQ(F->FontsCB->currentText(), QStringLiteral("Alpha Sans"));
    F->FontsCB->setEditText(QStringLiteral("Recent"));
    EXPECT_FALSE(F->FontsCBAcceptText());
    F->FontsCB->setEditText(QStringLiteral("beta serif"));
    EXPECT_TRUE(F->FontsCBAcceptText());
    // The match ignores case, and the accepted entry at index 2 becomes the one to return to next
    // time.
    EXPECT_EQ(F->FLastValidFont, 2);
}

TEST_F(RichEditCommandsDBTest, theDateGoesIntoTheTabRenameEditorNotTheText) {
    TRichEditFrame* F = Plain(QStringLiteral("body"));
    // The hook takes the place of the real clock and dialog, so the text to expect is fixed.
    SetGetDateTimeTextHook([](QWidget*, bool) { return QStringLiteral("2026-12-16"); });
    F->activateWindow();
    F->EditStripTab(0);
    QApplication::processEvents();
    QLineEdit* edit = F->StripRenameEditor();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QApplication::processEvents();
    // The command chooses its target by the focus, so without a focused rename editor there would
    // be nothing to test here.
    if (!edit->hasFocus()) GTEST_SKIP() << "no focus on this platform";
    // With the old name selected the date replaces it; otherwise it would be inserted into the
    // name.
    edit->selectAll();
    F->InsDateTimeExecute(F->InsDateTime);
    EXPECT_EQ(edit->text(), QStringLiteral("2026-12-16"));
    EXPECT_EQ(Text(F), QStringLiteral("body"));
    // The rename ends while the frame lives.
    F->RichViewEdit->setFocus();
    QApplication::processEvents();
    // Moving the focus away ends the rename and stores the text as the name of the tab.
    EXPECT_EQ(F->CurrentTab()->Name(), QStringLiteral("2026-12-16"));
}

TEST_F(RichEditCommandsDBTest, theDateGoesToTheCaretWithoutARenameEditor) {
    TRichEditFrame* F = Plain(QStringLiteral("body"));
    SetGetDateTimeTextHook(
        [](QWidget*, bool Dialog) { return Dialog ? QStringLiteral("D") : QStringLiteral("N"); });
    F->RichViewEdit->SetSelection(4, 4);
    // The two actions share one slot and differ in the Dialog argument passed to the hook: "N"
    // without the dialog, then "D" with it. The order "bodyND" also shows that the caret moves
    // behind the inserted text.
    F->InsDateTimeExecute(F->InsDateTime);
    F->InsDateTimeExecute(F->InsDateTimeDialog);
    EXPECT_EQ(Text(F), QStringLiteral("bodyND"));
}

TEST_F(RichEditCommandsDBTest, theEditorBackgroundIsThePagesColourThenTheSettingThenTheWindow) {
    TRichEditFrame* F = Plain(QStringLiteral("x"));
    // Reads the colour from the viewport's palette at each call, so the same lambda serves after
    // every update.
    auto base = [F] { return F->RichViewEdit->viewport()->palette().color(QPalette::Base); };
    F->UpdateEditorBackground();
    EXPECT_EQ(base(), ToQColor(clWindow));
    Settings::Notes::BackColor.Set(RGBColor(1, 2, 3));
    F->UpdateEditorBackground();
    EXPECT_EQ(base(), ToQColor(RGBColor(1, 2, 3)));
    // The setting from the step before stays in force, so this shows the page's own colour winning
    // over it.
    F->CurrentTab()->SetBackColor(RGBColor(9, 8, 7));
    F->UpdateEditorBackground();
    EXPECT_EQ(base(), ToQColor(RGBColor(9, 8, 7)));
}

TEST_F(RichEditCommandsDBTest, theColourMenusOfferTheCaretsColours) {
    TRVStyle style;
    TFontInfo red = style.TextStyles[0];
    red.Color = QColor(200, 0, 0);
    red.BackColor = QColor(0, 200, 0);
    style.TextStyles.push_back(red);
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("red text"), int(style.TextStyles.size()) - 1)})));
    TRichEditFrame* F = Shown(body, style);
    F->RichViewEdit->SetSelection(2, 2);
    // The palette entry holds the current colour in its tag. -2 stands for a menu without such an
    // entry.
    auto current = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->objectName() == QLatin1String("ColorPalette")) return TColor(MenuItemData(a).Tag);
        return TColor(-2);
    };
    // The popup handler brings the menu up to date with the caret, so it has to run before the tag
    // is read.
    F->FontColorMIPopup();
    EXPECT_EQ(current(F->FontColorPM), FromQColor(QColor(200, 0, 0)));
    F->BackColorMIPopup();
    EXPECT_EQ(current(F->BackColorPM), FromQColor(QColor(0, 200, 0)));
    // A choice becomes the last colour and is applied.
    QAction blue;
    // A bare action with a colour in its tag takes the place of a click in the palette, since the
    // slot reads its choice from there.
    TMenuItemData d;
    d.Tag = RGBColor(0, 0, 255);
    SetMenuItemData(&blue, d);
    F->RichViewEdit->SetSelection(0, 3);
    F->FontColorChosen(&blue);
    EXPECT_EQ(F->FLastFontColor, RGBColor(0, 0, 255));
    EXPECT_EQ(StyleAt(F, 1).Color, QColor(0, 0, 255));
}

TEST_F(RichEditCommandsDBTest, theParagraphColourIsTheParagraphsOrTheFirstSelectedCells) {
    TRVStyle style;
    TParaInfo shaded = style.ParaStyles[0];
    shaded.Background = QColor(1, 2, 250);
    style.ParaStyles.push_back(shaded);
    TRVBody body;
    TRVParaData p = Para({Text(QStringLiteral("shaded"))});
    p.ParaNo = int(style.ParaStyles.size()) - 1;
    body.push_back(Block(p));
    body.push_back(Table({Para({Text(QStringLiteral("a"))}), Para({Text(QStringLiteral("b"))}),
                          Para({Text(QStringLiteral("c"))})}));
    TRichEditFrame* F = Shown(body, style);
    // The menu is read again at each call, because its palette entry changes with every popup
    // below.
    auto current = [F] {
        for (QAction* a : F->ParaColorPM->actions())
            if (a->objectName() == QLatin1String("ColorPalette")) return TColor(MenuItemData(a).Tag);
        return TColor(-2);
    };
    F->RichViewEdit->SetSelection(2, 2);
    F->ParaColorMIPopup();
    EXPECT_EQ(current(), FromQColor(QColor(1, 2, 250)));
    QTextTable* T = nullptr;
    for (QTextFrame* f : F->RichViewEdit->document()->rootFrame()->childFrames())
        if ((T = qobject_cast<QTextTable*>(f))) break;
    ASSERT_NE(T, nullptr);
    QTextTableCell b = T->cellAt(0, 1);
    // Qt hands out cell formats as copies, so the changed one has to be set back on the cell.
    QTextTableCellFormat fmt = b.format().toTableCellFormat();
    fmt.setBackground(QColor(0, 99, 0));
    b.setFormat(fmt);
    QTextCursor C(F->RichViewEdit->document());
    // Anchor in one cell and caret in another make Qt select whole cells, here the second and
    // third. Only the second has a colour, so the result has to come from the first selected cell.
    C.setPosition(T->cellAt(0, 1).firstCursorPosition().position());
    C.setPosition(T->cellAt(0, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    F->RichViewEdit->setTextCursor(C);
    F->ParaColorMIPopup();
    EXPECT_EQ(current(), FromQColor(QColor(0, 99, 0)));
    // A cell without a colour: none.
    F->RichViewEdit->setTextCursor(T->cellAt(0, 0).firstCursorPosition());
    F->ParaColorMIPopup();
    EXPECT_EQ(current(), clNone);
}

TEST_F(RichEditCommandsDBTest, aSymbolGoesInTheCaretsStyleWithTheChosenFont) {
    TRVStyle style;
    TFontInfo big = style.TextStyles[0];
    // Size and slant differ from the default so that the test can tell what the symbol took over
    // from the caret: 40 half points are 20 points.
    big.SizeHalfPoints = 40;
    big.Style = rvfsItalic;
    style.TextStyles.push_back(big);
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("ab"), int(style.TextStyles.size()) - 1)})));
    TRichEditFrame* F = Shown(body, style);
    QString offered;
    // The hook gets the proposed font by reference, writes its choice back the same way and
    // returns true for an accepted dialog.
    TRichEditFrame::SymbolDialogHook() = [&offered](QWidget*, QString& font, QString& ch) {
        offered = font;
        font = QStringLiteral("Symbolic");
        ch = QString(QChar(0x03A9));
        return true;
    };
    F->RichViewEdit->SetSelection(1, 1);
    const int caretStyle = F->RichViewEdit->CurTextStyleNo();
    F->InsSymbolExecute();
    // Cleared at once, because the lambda refers to the local variable offered and the hook would
    // outlive it.
    TRichEditFrame::SymbolDialogHook() = nullptr;
    EXPECT_EQ(offered, F->FontsCB->currentText());
    EXPECT_EQ(Text(F), QStringLiteral("a") + QChar(0x03A9) + QStringLiteral("b"));
    const TFontInfo& sym = StyleAt(F, 1);
    EXPECT_EQ(sym.FontName, QStringLiteral("Symbolic"));
    EXPECT_EQ(sym.SizeHalfPoints, 40);
    EXPECT_TRUE(sym.Italic());
    // The symbol's font must not stick to the caret: what is typed next has the style from before
    // the insertion.
    EXPECT_EQ(F->RichViewEdit->CurTextStyleNo(), caretStyle);
}

TEST_F(RichEditCommandsDBTest, aHorizontalLineGoesBelowTheCaretsParagraph) {
    TRichEditFrame* F = Plain(QStringLiteral("above"));
    F->RichViewEdit->SetSelection(5, 5);
    F->InsHorLineExecute();
    int lines = 0;
    QTextBlock lineBlock;
    for (QTextBlock B = F->RichViewEdit->document()->begin(); B.isValid(); B = B.next())
        if (TRVDocument::ParaOfBlock(B).IsLine) {
            ++lines;
            lineBlock = B;
        }
    ASSERT_EQ(lines, 1);
    const TRVParaData p = TRVDocument::ParaOfBlock(lineBlock);
    EXPECT_EQ(p.LineWidth, 1);
    // The line takes the window text colour of the application's palette, so it follows the theme
    // in use.
    EXPECT_EQ(p.LineColor, QApplication::palette().color(QPalette::WindowText));
    // Greater than the line's number less one means at or after the line, so the caret may be on
    // the line's paragraph or below it, but not still above.
    EXPECT_GT(F->RichViewEdit->textCursor().block().blockNumber(), lineBlock.blockNumber() - 1);
    EXPECT_TRUE(F->RichViewEdit->document()->begin().text().startsWith(QStringLiteral("above")));
}

TEST_F(RichEditCommandsDBTest, shiftClickSelectsTheCellsFromTheRememberedOne) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("before"))})));
    body.push_back(Table({Para({Text(QStringLiteral("a"))}), Para({Text(QStringLiteral("b"))}),
                          Para({Text(QStringLiteral("c"))})}));
    TRichEditFrame* F = Shown(body);
    QTextTable* T = nullptr;
    for (QTextFrame* f : F->RichViewEdit->document()->rootFrame()->childFrames())
        if ((T = qobject_cast<QTextTable*>(f))) break;
    ASSERT_NE(T, nullptr);
    // The release handler remembers the caret's cell, here the first one, as the start for a later
    // Shift+click.
    F->RichViewEdit->setTextCursor(T->cellAt(0, 0).firstCursorPosition());
    F->RichViewEditMouseUpCommands();
    F->FLastTable = true;
    // The click is given in viewport coordinates, so the table has to be scrolled into view before
    // the rectangle is taken.
    F->RichViewEdit->ensureCursorVisible();
    const QRect r = F->RichViewEdit->cursorRect(T->cellAt(0, 2).firstCursorPosition());
    EXPECT_FALSE(F->ShiftClickCells(r.center(), Qt::NoModifier, Qt::LeftButton));
    ASSERT_TRUE(F->ShiftClickCells(r.center(), Qt::ShiftModifier, Qt::LeftButton));
    const QTextCursor C = F->RichViewEdit->textCursor();
    // A complex selection is Qt's term for a range of cells, as opposed to a run of text.
    ASSERT_TRUE(C.hasComplexSelection());
    int row = 0, rows = 0, col = 0, cols = 0;
    C.selectedTableCells(&row, &rows, &col, &cols);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(cols, 3);
    // The remembered cell itself selects nothing.
    const QRect own = F->RichViewEdit->cursorRect(T->cellAt(0, 0).firstCursorPosition());
    // The earlier Shift+click did not move the remembered cell, so a click on "a" still meets its
    // own starting point.
    EXPECT_FALSE(F->ShiftClickCells(own.center(), Qt::ShiftModifier, Qt::LeftButton));
}

// A page of "before" and a table of three cells a, b, c; the table.
QTextTable* FirstTable(TRichEditFrame* F) {
    // Looks at the direct children of the root frame, so a table nested in another one is not
    // found; without any the result is null.
    for (QTextFrame* f : F->RichViewEdit->document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}
QColor CellColor(QTextTable* T, int col) {
    // A cell without a background has no brush. It gives an invalid colour, which the tests check
    // with isValid() and which cannot be mistaken for black.
    const QBrush b = T->cellAt(0, col).format().background();
    return b.style() == Qt::NoBrush ? QColor() : b.color();
}

TEST_F(RichEditCommandsDBTest, thePainterCarriesACellsColourToTheSelectedCells) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("before"))})));
    body.push_back(Table({Para({Text(QStringLiteral("a"))}), Para({Text(QStringLiteral("b"))}),
                          Para({Text(QStringLiteral("c"))})}));
    TRichEditFrame* F = Shown(body);
    QTextTable* T = FirstTable(F);
    ASSERT_NE(T, nullptr);
    QTextTableCell a = T->cellAt(0, 0);
    QTextTableCellFormat fmt = a.format().toTableCellFormat();
    fmt.setBackground(QColor(200, 100, 0));
    a.setFormat(fmt);
    // The painter picks up the cell's colour from a plain caret in the cell, so no cells have to
    // be selected.
    F->RichViewEdit->setTextCursor(T->cellAt(0, 0).firstCursorPosition());
    F->CopyFormatExecute();
    EXPECT_EQ(F->FCopyFormatCellColor, FromQColor(QColor(200, 100, 0)));
    QTextCursor C(F->RichViewEdit->document());
    C.setPosition(T->cellAt(0, 1).firstCursorPosition().position());
    C.setPosition(T->cellAt(0, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    F->RichViewEdit->setTextCursor(C);
    F->RichViewEditMouseUpCommands();
    EXPECT_EQ(CellColor(T, 1), QColor(200, 100, 0));
    EXPECT_EQ(CellColor(T, 2), QColor(200, 100, 0));
    // Two cells were coloured by one release, and one undo has to clear them both.
    F->RichViewEdit->undo();
    EXPECT_FALSE(CellColor(T, 1).isValid());
    EXPECT_FALSE(CellColor(T, 2).isValid());
}

TEST_F(RichEditCommandsDBTest, theTablePropertiesChangesAreUndoneInOneStep) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("before"))})));
    body.push_back(Table({Para({Text(QStringLiteral("a"))}), Para({Text(QStringLiteral("b"))})}));
    TRichEditFrame* F = Shown(body);
    QTextTable* T = FirstTable(F);
    ASSERT_NE(T, nullptr);
    // The dialog's cell colour for the two selected cells.
    int asked = 0;
    // The command does not return while its dialog is open, so the answer has to come from a timer
    // that runs inside the dialog's event loop. Interval 0 fires whenever that loop has nothing
    // else to do.
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [&asked] {
        auto* d = dynamic_cast<TfrmRVItemProp*>(QApplication::activeModalWidget());
        // The timer also fires when no dialog is open or one is not shown yet; it then waits for
        // its next turn.
        if (!d || !d->isVisible()) return;
        ++asked;
        d->cmbCellColor->SetChosenColor(FromQColor(QColor(0, 0, 120)));
        d->btnOk->click();
    });
    poll->start();
    // The caret is in "before", outside the table. A dialog opened here would be answered and
    // counted by the timer, so the zero below proves there was none.
    F->RichViewEdit->SetSelection(2, 2);
    F->TablePropertMIClick();
    EXPECT_EQ(asked, 0); // not in a table
    QTextCursor cells = T->cellAt(0, 0).firstCursorPosition();
    cells.setPosition(T->cellAt(0, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    F->RichViewEdit->setTextCursor(cells);
    F->TablePropertMIClick();
    // Deleted before the assertion, which may leave the test early; the timer's handler refers to
    // the local counter.
    delete poll;
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(CellColor(T, 0), QColor(0, 0, 120));
    F->RichViewEdit->undo();
    EXPECT_FALSE(CellColor(T, 0).isValid());
    EXPECT_FALSE(CellColor(T, 1).isValid());
}

TEST_F(RichEditCommandsDBTest, theParagraphDialogsChangesAreUndoneInOneStep) {
    TRichEditFrame* F = Plain(QStringLiteral("one"));
    QTextCursor C = F->RichViewEdit->textCursor();
    C.movePosition(QTextCursor::End);
    C.insertBlock();
    C.insertText(QStringLiteral("two"));
    // "one", a break and "two" are 7 characters, so both paragraphs are selected. Positions 0 and
    // 5 below lie one in each.
    F->RichViewEdit->SetSelection(0, 7);
    // The dialog's alignment, taken by both paragraphs of the selection.
    SetLangTexts({{3602, QStringLiteral("Left|Right|Center|Justify")}});
    // The handler has to be in place before the blocking call. It returns a flag that tells
    // afterwards whether the dialog came up at all.
    auto shown = vexauitest::Once<TRVParaDialog>([](TRVParaDialog* D) {
        // The alignment value serves directly as the list index, so the names set above have to be
        // in the order of those values.
        D->AlignmentCB->setCurrentIndex(rvaCenter);
        D->OKBtn->click();
    });
    F->ParagraphMIClick();
    EXPECT_TRUE(*shown);
    EXPECT_EQ(ParaAt(F, 0).Alignment, rvaCenter);
    EXPECT_EQ(ParaAt(F, 5).Alignment, rvaCenter);
    F->RichViewEdit->undo();
    EXPECT_EQ(ParaAt(F, 0).Alignment, rvaLeft);
    EXPECT_EQ(ParaAt(F, 5).Alignment, rvaLeft);
}

} // namespace
