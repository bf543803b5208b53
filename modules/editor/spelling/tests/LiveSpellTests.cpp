// Live spelling in edit controls and in the rich-text editor, on the
// offscreen platform.
#include "SpellTestSupport.h"

#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/RVHunSpell.h"

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// A mark is a start and a length in document positions. toPlainText has one character per
// position, block breaks included, so mid() can use the pair directly.
QStringList LiveMarkedWords(TAddictLiveRichEdit* L, QWidget* Edit) {
    QString Text;
    if (auto* P = qobject_cast<QPlainTextEdit*>(Edit)) Text = P->document()->toPlainText();
    else if (auto* T = qobject_cast<QTextEdit*>(Edit)) Text = T->document()->toPlainText();
    QStringList R;
    for (const auto& M : L->Marks()) R << Text.mid(M.first, M.second);
    return R;
}

// The text is painted by the viewport, not by the framed widget around it. repaint() paints before
// it returns, whereas update() would merely queue the work, and the marks are read right
// afterwards.
void LivePaint(QWidget* Edit) {
    auto* A = qobject_cast<QAbstractScrollArea*>(Edit);
    (A ? A->viewport() : Edit)->repaint();
}

bool LiveWaitFor(const std::function<bool()>& Cond) {
    // The limit of 20 seconds ends a hanging test; a condition that already holds returns without
    // waiting. qWait keeps the event loop running, so queued work can go on between two looks.
    QDeadlineTimer D(20000);
    while (!Cond()) {
        if (D.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

// A shown, focused edit with live spelling attached.
template <class TEdit> struct LiveEditFixture {
    // Edit is declared before Driver, so it is destroyed after it and the driver does not lose its
    // control while being taken down.
    TEdit Edit;
    TREHunSpell Driver;
    explicit LiveEditFixture(const QString& Text) {
        Edit.setPlainText(Text);
        Edit.resize(400, 200);
        Edit.show();
        Edit.activateWindow();
        Edit.setFocus();
        // The edit has to be on the screen before it can paint. EXPECT is used because the ASSERT
        // macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Edit));
        Driver.SetControl(&Edit);
    }
    TAddictLiveRichEdit* Live() { return Driver.LiveSpeller(); }
};

} // namespace

TEST(LiveSpelling, marksMisspeltWordsButNotTheOneBeingTyped) {
    spelltest::ProgramSpell Spell;
    LiveEditFixture<QPlainTextEdit> F(QStringLiteral("good wrld here"));
    ASSERT_TRUE(F.Live()->Watching());
    LivePaint(&F.Edit);
    EXPECT_EQ(LiveMarkedWords(F.Live(), &F.Edit), QStringList{QStringLiteral("wrld")});
    // Typing a misspelt word: unmarked while the caret stands behind it.
    F.Edit.moveCursor(QTextCursor::End);
    // The caret now stands directly behind anothr, so the word counts as still being typed and
    // wrld remains the one expected mark.
    QTest::keyClicks(&F.Edit, QStringLiteral(" anothr"));
    LivePaint(&F.Edit);
    // Some platforms do not grant the focus to a test window, and the exception for the typed word
    // depends on it, so these checks run only when the focus is there.
    if (QApplication::focusWidget() == &F.Edit) {
        EXPECT_EQ(LiveMarkedWords(F.Live(), &F.Edit), QStringList{QStringLiteral("wrld")});
        // Losing the focus marks it.
        F.Edit.clearFocus();
        LivePaint(&F.Edit);
        EXPECT_EQ(LiveMarkedWords(F.Live(), &F.Edit), (QStringList{"wrld", "anothr"}));
        F.Edit.setFocus();
    }
    // The caret leaves the word: now it is marked.
    QTest::keyClicks(&F.Edit, QStringLiteral(" ok"));
    LivePaint(&F.Edit);
    EXPECT_EQ(LiveMarkedWords(F.Live(), &F.Edit), (QStringList{"wrld", "anothr"}));
}

TEST(LiveSpelling, readOnlyControlShowsNoMarks) {
    spelltest::ProgramSpell Spell;
    LiveEditFixture<QPlainTextEdit> F(QStringLiteral("wrld"));
    LivePaint(&F.Edit);
    EXPECT_EQ(F.Live()->Marks().size(), 1);
    F.Edit.setReadOnly(true);
    // Both expectations come before a repaint: switching to read-only has to stop the watching and
    // drop the marks at once.
    EXPECT_FALSE(F.Live()->Watching());
    EXPECT_TRUE(F.Live()->Marks().isEmpty());
    // The control is still read-only here; the option alone brings the mark back.
    F.Live()->SetLiveSpellingReadOnly(true);
    LivePaint(&F.Edit);
    EXPECT_EQ(F.Live()->Marks().size(), 1);
}

TEST(LiveSpelling, scrollingMarksTheNewlyVisibleLines) {
    spelltest::ProgramSpell Spell;
    QString Text;
    for (int i = 0; i < 300; ++i) Text += QStringLiteral("line number wrld\n");
    // lastt occurs nowhere else, so finding it among the marks proves that the last line was
    // checked after the scroll.
    Text += QStringLiteral("lastt line");
    LiveEditFixture<QPlainTextEdit> F(Text);
    LivePaint(&F.Edit);
    const int Before = F.Live()->Marks().size();
    EXPECT_GT(Before, 0);
    EXPECT_LT(Before, 300); // only the visible lines
    F.Edit.verticalScrollBar()->setValue(F.Edit.verticalScrollBar()->maximum());
    LivePaint(&F.Edit);
    const QStringList Words = LiveMarkedWords(F.Live(), &F.Edit);
    EXPECT_TRUE(Words.contains(QStringLiteral("lastt")));
}

TEST(LiveSpelling, contextMenuOnMarkedWordsOnly) {
    spelltest::ProgramSpell Spell;
    LiveEditFixture<QPlainTextEdit> F(QStringLiteral("good wrld good wrld"));
    LivePaint(&F.Edit);
    int Calls = 0;
    QString Asked;
    TSpellPopupOption Answer = spReplace;
    // Word goes both ways: it arrives as the marked word and, for spReplace, leaves as the
    // replacement. R tells the speller which of the two happened.
    F.Driver.FOnSpellMenuPopup = [&](QWidget* Sender, int, int, QString& Word, TSpellPopupOption& R) {
        ++Calls;
        EXPECT_EQ(Sender, &F.Edit);
        Asked = Word;
        if (Answer == spReplace) Word = QStringLiteral("world");
        else GetSpell().CustomDict().Add(Word);
        R = Answer;
    };
    // This cursor is used to turn positions into points; moving it leaves the edit's own caret
    // where it is.
    QTextCursor C(F.Edit.document());
    C.setPosition(1);
    const QPoint OnGood = F.Edit.cursorRect(C).center();
    EXPECT_FALSE(F.Live()->ContextMenuAt(OnGood));
    EXPECT_EQ(Calls, 0);
    // In "good wrld good wrld" the first misspelt word covers positions 5 to 8, so 7 lies inside
    // it and 1 lies in the correct word.
    C.setPosition(7);
    EXPECT_TRUE(F.Live()->ContextMenuAt(F.Edit.cursorRect(C).center()));
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Asked, QStringLiteral("wrld"));
    EXPECT_EQ(F.Edit.toPlainText(), QStringLiteral("good world good wrld"));
    // The new word starts at 5 and has 5 letters, hence 10.
    EXPECT_EQ(F.Edit.textCursor().position(), 10); // behind the new word
    // Adding from the menu removes the word's marks everywhere at once.
    Answer = spAdded;
    LivePaint(&F.Edit);
    // The longer replacement pushed the second wrld from 15 to 16, so 17 points into it.
    C.setPosition(17);
    EXPECT_TRUE(F.Live()->ContextMenuAt(F.Edit.cursorRect(C).center()));
    LivePaint(&F.Edit);
    EXPECT_TRUE(F.Live()->Marks().isEmpty());
}

TEST(LiveSpelling, htmlEditorAndRichEditGetWaveUnderlines) {
    spelltest::ProgramSpell Spell;
    LiveEditFixture<QTextEdit> F(QStringLiteral("an wrld in text"));
    F.Edit.setProperty(TMSHTMLControlParser::HtmlEditorProperty, true);
    // The fixture attached the driver before the property was set. Detaching and attaching again
    // makes the driver look at the control anew and treat it as the HTML editor.
    F.Driver.SetControl(nullptr);
    F.Driver.SetControl(&F.Edit);
    ASSERT_TRUE(F.Live()->EditIsMSHTML());
    LivePaint(&F.Edit);
    const QList<QTextEdit::ExtraSelection> S = F.Edit.extraSelections();
    // ASSERT stops the test here, since the lines below index the first selection.
    ASSERT_EQ(S.size(), 1);
    EXPECT_EQ(S[0].format.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_EQ(S[0].format.underlineColor(), QColor(Qt::red));
    EXPECT_EQ(S[0].cursor.selectedText(), QStringLiteral("wrld"));
    // Detaching takes the marks away; a line edit is watched without marks.
    F.Driver.SetControl(nullptr);
    EXPECT_TRUE(F.Edit.extraSelections().isEmpty());
    QLineEdit Line(QStringLiteral("wrld"));
    F.Driver.SetControl(&Line);
    EXPECT_TRUE(F.Live()->Marks().isEmpty());
}

TEST(LiveSpelling, controlGoneDetaches) {
    spelltest::ProgramSpell Spell;
    TREHunSpell Driver;
    {
        // The edit dies at the end of this block while the driver lives on, so the driver has to
        // notice the loss by itself.
        QPlainTextEdit Edit(QStringLiteral("wrld"));
        Driver.SetControl(&Edit);
        EXPECT_TRUE(Driver.LiveSpelling());
    }
    EXPECT_FALSE(Driver.LiveSpeller()->Watching());
    EXPECT_EQ(Driver.LiveSpeller()->FHandle, nullptr);
}

TEST(EngineLiveSpelling, marksComeAfterTypingAndLeaveUndoAndRtfAlone) {
    spelltest::ProgramSpell Spell;
    TRichViewEdit Edit;
    Edit.resize(400, 300);
    Edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    StartRichEditLiveSpelling(&Edit);
    Edit.setFocus();
    QTest::keyClicks(&Edit, QStringLiteral("Good mornin all"));
    // The undo count and the RTF are taken after the typing and before the wait for marks. Equal
    // values later show that marking added no undo step and left no trace in the saved text.
    const int Undo = Edit.document()->availableUndoSteps();
    const QByteArray Rtf = Edit.SaveRTF();
    // Waiting for the mark as well as the empty queue keeps a count of 0 alone from ending the
    // wait. mornin covers positions 5 to 10, so 6 and 8 fall inside it and 1 falls in Good.
    ASSERT_TRUE(LiveWaitFor([&] { return Edit.LiveSpellingPending() == 0 && Edit.MisspelledWordAt(6); }));
    QString W;
    EXPECT_TRUE(Edit.MisspelledWordAt(8, &W));
    EXPECT_EQ(W, QStringLiteral("mornin"));
    EXPECT_FALSE(Edit.MisspelledWordAt(1));
    Edit.SetSelection(7, 7);
    EXPECT_TRUE(Edit.IsCaretInMisspelledWord());
    Edit.repaint();
    EXPECT_EQ(Edit.document()->availableUndoSteps(), Undo);
    EXPECT_EQ(Edit.SaveRTF(), Rtf);
    // ulwave is the RTF control word for a wavy underline; it must not appear although the word is
    // marked on the screen.
    EXPECT_FALSE(Edit.SaveRTF().contains("ulwave"));
    // Added to the user dictionary: the restarted check drops the mark.
    GetSpell().CustomDict().Add(QStringLiteral("mornin"));
    StartRichEditLiveSpelling(&Edit);
    ASSERT_TRUE(LiveWaitFor([&] { return Edit.LiveSpellingPending() == 0; }));
    EXPECT_FALSE(Edit.MisspelledWordAt(8));
    EXPECT_EQ(Edit.document()->availableUndoSteps(), Undo);
}

TEST(EngineLiveSpelling, onlyTheChangedParagraphIsChecked) {
    spelltest::ProgramSpell Spell;
    TRichViewEdit Edit;
    QString Text;
    for (int i = 0; i < 200; ++i) Text += QStringLiteral("paragraph %1 with wrld\n").arg(i);
    Edit.LoadText(Text);
    std::atomic<int> Words{0};
    // The callback is set before the start, so the first pass is counted too. It counts the words
    // and hands the verdict to the real speller.
    Edit.OnSpellingCheckWord = [&](const QString& W) {
        ++Words;
        return GetSpell().Spell(W);
    };
    Edit.StartLiveSpelling();
    ASSERT_TRUE(LiveWaitFor([&] { return Edit.LiveSpellingPending() == 0; }));
    // The first pass over the whole text is the baseline; the difference below belongs to the
    // edited paragraph.
    const int After = Words;
    // Blocks and the loop above both count from 0, so block 100 holds "paragraph 100 with wrld".
    QTextCursor C(Edit.document()->findBlockByNumber(100));
    C.movePosition(QTextCursor::EndOfBlock);
    C.insertText(QStringLiteral(" more"));
    ASSERT_TRUE(LiveWaitFor([&] { return Edit.LiveSpellingPending() == 0; }));
    EXPECT_EQ(Words - After, 5); // paragraph, 100, with, wrld, more
    // Within that paragraph wrld covers offsets 19 to 22, so 20 lies inside it: the recheck has to
    // leave the word marked.
    EXPECT_TRUE(Edit.MisspelledWordAt(Edit.document()->findBlockByNumber(100).position() + 20));
}
