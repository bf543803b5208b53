// The note editor's keys on a real frame: capitals at sentence starts, their
// undo, lines from dashes, overwrite mode, the direction switch, "#" with
// detection off and typed addresses.
#include "core/items/ItemLinks.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "modules/editor/RichEditKeys.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Sends key events to the editor of a note stored and loaded for the test, then compares the shown
// text, the undo steps and the frame's state flags with the expected ones. Page builds a writable
// one-paragraph note, CaretAt and CaretAtEnd place the caret, and Shown reads the text back.
// Settings and the probes of TRichEditFrame outlive a single frame, so SetUp gives two settings a
// known value and TearDown puts the known-tags probe back. A test that needs plain lower-case
// typing has to switch CapitalizeFirstLetter off itself before it sends keys.
class RichEditKeysDBTest : public vexatest::EditorDBTest {
protected:
    // Both settings are written here whatever an earlier test left in them, since several tests
    // switch capitals off and do not switch them on again.
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Options::CapitalizeFirstLetter.Set(true);
        Settings::Tags::DontDetect.Set(false);
    }
    // Stores a note with a single paragraph and loads it into a new frame. The caret is not
    // placed, so a test with a non-empty text calls CaretAtEnd or CaretAt before typing, while
    // with an empty text there is only position 0.
    TRichEditFrame* Page(const QString& text) {
        TRVBody body;
        body.push_back(Block(Para({Text(text)})));
        TNote* note = StoredNote(QStringLiteral("Keys"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        return F;
    }
    static void CaretAt(TRichEditFrame* F, int pos) { F->RichViewEdit->SetSelection(pos, pos); }
    static void CaretAtEnd(TRichEditFrame* F) {
        // The character count includes the final paragraph separator, so the last caret position
        // is one less: "abc" counts 4 and the caret goes to 3.
        CaretAt(F, F->RichViewEdit->document()->characterCount() - 1);
    }
    static QString Shown(TRichEditFrame* F) { return F->RichViewEdit->toPlainText(); }
    // Also false when the document has no block of that number, so a false result does not prove
    // that the line exists.
    static bool StartsWithBox(TRichEditFrame* F, int block) {
        const QTextBlock b = F->RichViewEdit->document()->findBlockByNumber(block);
        TRVItem first;
        return b.isValid() && F->RichViewEdit->ItemAtPosition(b.position(), first) &&
               IsCheckBoxItem(F->RichViewEdit, first);
    }
    void TearDown() override {
        TRichEditFrame::KnownTagsProbe() = DefaultTags;
        EditorDBTest::TearDown();
    }
    // Filled when the fixture object is made, before SetUp and the test body, so it holds the
    // probe as it was before a test replaced it.
    std::function<QStringList()> DefaultTags = TRichEditFrame::KnownTagsProbe();
    // A modifier key of one side, by its X11 key symbol.
    static void Modifier(TRichEditFrame* F, QEvent::Type type, Qt::Key key, quint32 sym) {
        // Qt gives the left and the right key the same key code. The side is only in the native
        // virtual key, the fifth argument, which the QTest key helpers cannot set; hence an event
        // built by hand.
        QKeyEvent e(type, key, Qt::NoModifier, 0, sym, 0);
        QCoreApplication::sendEvent(F->RichViewEdit, &e);
    }
};

// Each row types a whole word key by key, so "word" becoming "Word" also shows that the letters
// after the first are left alone.
TEST_F(RichEditKeysDBTest, lettersAtSentenceStartsBecomeCapitals) {
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
    } cases[] = {
        {"", "word", "Word"},                       // the start of a note
        {"One two. ", "three", "One two. Three"},   // a full stop and a blank
        {"One two.", "three", "One two.three"},     // no blank
        {"See e.g. ", "this", "See e.g. This"},     // abbreviations are not recognised
        {"Number 4. ", "next", "Number 4. Next"},   // a digit before the full stop
        {"Really? ", "yes", "Really? Yes"},
        {"Dot . ", "x", "Dot . x"},                 // a blank before the full stop
        {"  ", "x", "  x"},                         // only blanks at a paragraph start
    };
    // A new page for each row keeps the typing state of one case out of the next.
    for (const Case& c : cases) {
        TRichEditFrame* F = Page(QString::fromUtf8(c.before));
        CaretAtEnd(F);
        QTest::keyClicks(F->RichViewEdit, QString::fromUtf8(c.typed));
        EXPECT_EQ(Shown(F), QString::fromUtf8(c.after)) << c.before << "|" << c.typed;
    }
    // With the setting off even the very start of an empty note, the plainest sentence start in
    // the table above, keeps its small letter.
    Settings::Options::CapitalizeFirstLetter.Set(false);
    TRichEditFrame* F = Page(QString());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("off"));
    EXPECT_EQ(Shown(F), QStringLiteral("off"));
}

// The capital is an undo step of its own on top of the typing: "Done. A" goes back to "Done. a"
// and only the second undo removes the letter.
TEST_F(RichEditKeysDBTest, oneUndoGivesTheTypedLetterBackAndADeletionStopsTheNextCapital) {
    TRichEditFrame* F = Page(QStringLiteral("Done. "));
    CaretAtEnd(F);
    QTest::keyClick(F->RichViewEdit, Qt::Key_A);
    EXPECT_EQ(Shown(F), QStringLiteral("Done. A"));
    F->UndoExecute();
    EXPECT_EQ(Shown(F), QStringLiteral("Done. a"));
    F->UndoExecute();
    EXPECT_EQ(Shown(F), QStringLiteral("Done. "));

    TRichEditFrame* G = Page(QString());
    // The letter typed here becomes a capital and Backspace deletes it. The caret is then at the
    // start of the note again, yet "bc" must stay small, because a user who has just deleted the
    // capital would otherwise get it straight back.
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("a"));
    QTest::keyClick(G->RichViewEdit, Qt::Key_Backspace);
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("bc"));
    EXPECT_EQ(Shown(G), QStringLiteral("bc"));
    // The rule of single-line boxes allows leading blanks.
    QChar k = u'x';
    // The function takes the text before the caret and changes the key in place, returning true
    // when it did. Three blanks count as a start here, whereas the editor leaves the "x" after two
    // blanks small.
    EXPECT_TRUE(AutoCapitalizeEditKey(QStringLiteral("   "), k));
    EXPECT_EQ(k, u'X');
}

TEST_F(RichEditKeysDBTest, threeDashesAndEnterMakeALineTwoDoNot) {
    // Three dashes are the least that make a line and more do as well; two stay ordinary text.
    for (auto [dashes, line] : {std::pair{"---", true}, std::pair{"--", false}, std::pair{"-----", true}}) {
        TRichEditFrame* F = Page(QString::fromLatin1(dashes));
        CaretAtEnd(F);
        QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
        const QTextBlock first = F->RichViewEdit->document()->firstBlock();
        EXPECT_EQ(TRVDocument::ParaOfBlock(first).IsLine, line) << dashes;
        // The count is 2 in all three cases: Enter opens a new paragraph below, whether the first
        // one has become a line or is still text.
        EXPECT_EQ(F->RichViewEdit->document()->blockCount(), 2) << dashes;
    }
}

// Overwriting stops at the end of the paragraph. From position 1 in "abc", X and Y replace b and
// c, then Z and W are inserted, giving "aXYZW" with "next" untouched.
TEST_F(RichEditKeysDBTest, overwriteModeReplacesWithinTheLineOnly) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("abc"))})));
    body.push_back(Block(Para({Text(QStringLiteral("next"))})));
    TNote* note = StoredNote(QStringLiteral("Over"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->RichViewEdit->setReadOnly(false);
    // Without this the "i" typed at position 0 further down would come out as a capital.
    Settings::Options::CapitalizeFirstLetter.Set(false);
    CaretAt(F, 1);
    QTest::keyClick(F->RichViewEdit, Qt::Key_Insert);
    EXPECT_FALSE(F->FInsertMode);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("XYZW"));
    EXPECT_EQ(Shown(F), QStringLiteral("aXYZW\nnext"));
    QTest::keyClick(F->RichViewEdit, Qt::Key_Insert);
    EXPECT_TRUE(F->FInsertMode);
    CaretAt(F, 0);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("i"));
    EXPECT_EQ(Shown(F), QStringLiteral("iaXYZW\nnext"));
    // Nor does it take a line break inside the paragraph.
    TRichEditFrame* G = Page(QStringLiteral("ab") + QChar(0x2028) + QStringLiteral("cd"));
    // A new frame starts in insert mode, so one press of Insert switches this one to overwriting.
    QTest::keyClick(G->RichViewEdit, Qt::Key_Insert);
    CaretAt(G, 1);
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("XY"));
    // X replaces b and Y is inserted before the break. The text is read from the block because
    // toPlainText of a document turns U+2028 into a newline, which would not show that the break
    // is still inside one paragraph.
    EXPECT_EQ(G->RichViewEdit->document()->firstBlock().text(), QStringLiteral("aXY") + QChar(0x2028) + QStringLiteral("cd"));
}

TEST_F(RichEditKeysDBTest, ctrlAndShiftOfOneSideSwitchTheDirectionByTheKeyboardLanguage) {
    TRichEditFrame* F = Page(QStringLiteral("text"));
    // A copy of the probe, as the next line overwrites the original through the returned
    // reference.
    auto probe = TRichEditFrame::KeyboardLanguageProbe();
    TRichEditFrame::KeyboardLanguageProbe() = [] { return QLocale::Hebrew; };
    // The right Ctrl and Shift keys, with Hebrew reported as the keyboard language, turn the page
    // right to left.
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe4);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe2);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Shift, 0xffe2);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Control, 0xffe4);
    // Both effects are checked: the stored setting and the direction of the document that is
    // already open.
    EXPECT_TRUE(Settings::Notes::RTLMode.Get());
    EXPECT_EQ(F->RichViewEdit->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    // The left pair goes back to left to right even though the keyboard language is still Hebrew.
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe3);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe1);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Shift, 0xffe1);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Control, 0xffe3);
    EXPECT_FALSE(Settings::Notes::RTLMode.Get());
    EXPECT_EQ(F->RichViewEdit->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    // Right keys under a layout of a left-to-right language: left to right.
    TRichEditFrame::KeyboardLanguageProbe() = [] { return QLocale::German; };
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe4);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe2);
    EXPECT_FALSE(Settings::Notes::RTLMode.Get());
    // TearDown restores only the known-tags probe, so this one is put back here. The EXPECT checks
    // above do not leave the test when they fail, so the line is reached either way.
    TRichEditFrame::KeyboardLanguageProbe() = probe;
}

// With detection off, a first "#" only sets FWaitForHash and a second one clears it.
TEST_F(RichEditKeysDBTest, aHashWithDetectionOffWaitsForASecondOne) {
    Settings::Tags::DontDetect.Set(true);
    TRichEditFrame* F = Page(QString());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#"));
    EXPECT_TRUE(F->FWaitForHash);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#"));
    EXPECT_FALSE(F->FWaitForHash);
    // A "#" followed by another character must not leave the frame waiting either.
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#x"));
    EXPECT_FALSE(F->FWaitForHash);
    Settings::Tags::DontDetect.Set(false);
}

TEST_F(RichEditKeysDBTest, aTypedAddressBeforeABlankBecomesALinkBeforeALetterItStaysText) {
    Settings::Options::CapitalizeFirstLetter.Set(false);
    TRichEditFrame* F = Page(QStringLiteral("see "));
    CaretAtEnd(F);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("www.example.org "));
    EXPECT_EQ(Shown(F), QStringLiteral("see www.example.org "));
    const TRVStyle& st = F->RichViewEdit->Style();
    // Finds the style through the item at the position and the style table. The table is held by
    // reference, so a style added by later typing is found too.
    auto styleAt = [&](int pos) {
        return st.TextStyles[size_t(st.ValidTextNo(TRVDocument::ItemAt(F->RichViewEdit->document(), pos).StyleNo))];
    };
    // "see " takes 0 to 3, the address 4 to 18 and the blank 19. Position 6 is therefore inside
    // the link, while the blank that completed it is not part of it.
    EXPECT_TRUE(styleAt(6).Jump);
    EXPECT_FALSE(styleAt(19).Jump);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("after"));
    // Position 21 is the second letter of "after": typing behind the link goes on in plain style.
    EXPECT_FALSE(styleAt(21).Jump);

    TRichEditFrame* G = Page(QStringLiteral("see "));
    CaretAtEnd(G);
    // The extra "x" takes the place of the blank, so nothing has ended the address and position 6
    // stays plain text.
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("www.example.orgx"));
    const TRVStyle& gs = G->RichViewEdit->Style();
    EXPECT_FALSE(gs.TextStyles[size_t(gs.ValidTextNo(TRVDocument::ItemAt(G->RichViewEdit->document(), 6).StyleNo))].Jump);
}

TEST_F(RichEditKeysDBTest, enterInAnEmptyCheckBoxLineEndsTheListInALineWithTextItGoesOn) {
    Settings::Options::CapitalizeFirstLetter.Set(false);
    TRichEditFrame* F = Page(QStringLiteral("milk"));
    F->RichViewEdit->SetSelection(0, 4);
    AddCheckBoxes(F->RichViewEdit, F);
    // Everything below depends on this box, so the test stops here if it was not added.
    ASSERT_TRUE(StartsWithBox(F, 0));
    CaretAtEnd(F);
    // A line with text: the new line gets its own box.
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    EXPECT_EQ(F->RichViewEdit->document()->blockCount(), 2);
    EXPECT_TRUE(StartsWithBox(F, 1));
    // The flag must be down again once the new line has its box, so that it cannot affect a later
    // Enter.
    EXPECT_FALSE(F->FAddCheckbox);
    // Right after the box of an empty line: the box goes and the list ends.
    CaretAtEnd(F);
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    EXPECT_FALSE(StartsWithBox(F, 1));
    EXPECT_FALSE(StartsWithBox(F, 2));
    EXPECT_FALSE(F->FAddCheckbox);
    EXPECT_TRUE(StartsWithBox(F, 0));
    // The box is one character at the start of the block, so the text of the line begins at index
    // 1.
    EXPECT_EQ(F->RichViewEdit->document()->findBlockByNumber(0).text().mid(1), QStringLiteral("milk"));
}

TEST_F(RichEditKeysDBTest, aHashAtAWordStartOffersTheKnownTagsAndTheChosenOneGoesToTheNoteWindow) {
    Settings::Options::CapitalizeFirstLetter.Set(false);
    // Fixed names in place of the real tags: "pr" fits the first two and not "home", hence the two
    // rows expected below.
    TRichEditFrame::KnownTagsProbe() = [] { return QStringList{"project", "private", "home"}; };
    TRichEditFrame* F = Page(QStringLiteral("see "));
    QStringList handed;
    F->FOnInputTag = [&handed](QObject*, const QString& tag) { handed << tag; };
    CaretAtEnd(F);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#pr"));
    ASSERT_NE(F->FPopListForm, nullptr);
    EXPECT_EQ(F->FPopListForm->FSymbol, TPopListForm::ModeTags);
    // The candidate is kept without its "#".
    EXPECT_EQ(F->FTagCandidate, QStringLiteral("pr"));
    ASSERT_EQ(F->FPopListForm->Rows().size(), 2u);
    // The keys go to the editor and not to the list, so the frame itself has to pass them on while
    // the list is open.
    QTest::keyClick(F->RichViewEdit, Qt::Key_Down);
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    EXPECT_EQ(Shown(F), QStringLiteral("see #private"));
    // Choosing a row only completes the text. The tag is handed on when the caret leaves it, which
    // the blank below brings about.
    EXPECT_TRUE(handed.isEmpty());
    // The next caret move hands the finished tag on.
    QTest::keyClick(F->RichViewEdit, Qt::Key_Space);
    EXPECT_EQ(handed, QStringList{QStringLiteral("private")});
    EXPECT_TRUE(F->FTagCandidate.isEmpty());

    // Inside a word "#" is text; an unknown tag ended by a blank still counts.
    handed.clear();
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("a#b "));
    EXPECT_TRUE(handed.isEmpty());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#newtag "));
    EXPECT_EQ(handed, QStringList{QStringLiteral("newtag")});
    EXPECT_EQ(Shown(F), QStringLiteral("see #private a#b #newtag "));
}

TEST_F(RichEditKeysDBTest, anAtSignOffersItemsByTitleAndTheChoiceBecomesALink) {
    Settings::Options::CapitalizeFirstLetter.Set(false);
    // The search must find this note by "mee" although the title has a capital M, and must not
    // list the page being typed in, whose title is "Keys".
    TNote* target = StoredNote(QStringLiteral("Meeting minutes"), {QByteArray()});
    TRichEditFrame* F = Page(QString());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("@mee"));
    ASSERT_NE(F->FPopListForm, nullptr);
    ASSERT_EQ(F->FPopListForm->Rows().size(), 1u);
    EXPECT_EQ(F->FPopListForm->Rows()[0].Text, QStringLiteral("Meeting minutes"));
    // The row carries the item type in Object.
    EXPECT_EQ(F->FPopListForm->Rows()[0].Object, qint64(itNote));
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    EXPECT_EQ(Shown(F), QStringLiteral("@Meeting minutes"));
    // Position 3 lies inside the inserted title, behind the "@" that stays in the text.
    const TRVItemData link = TRVDocument::ItemAt(F->RichViewEdit->document(), 3);
    EXPECT_EQ(link.Tag, GetItemLink(*Program, itNote, target->idItem()));
    // One undo takes the link out again.
    F->UndoExecute();
    EXPECT_EQ(Shown(F), QStringLiteral("@mee"));
}

TEST_F(RichEditKeysDBTest, textInASymbolFontStartsNoSentence) {
    TRichEditFrame* F = Page(QStringLiteral("a. "));
    CaretAtEnd(F);
    EXPECT_TRUE(IsAtSentenceStart(F->RichViewEdit));
    // The same characters in a symbol font are pictures, not a sentence end.
    TRVStyle& st = F->RichViewEdit->Style();
    const int no = st.ValidTextNo(TRVDocument::ItemAt(F->RichViewEdit->document(), 1).StyleNo);
    st.TextStyles[size_t(no)].FontName = QStringLiteral("Symbol");
    EXPECT_FALSE(IsAtSentenceStart(F->RichViewEdit));
    // An ordinary font name again, so that the character set alone decides the last check.
    st.TextStyles[size_t(no)].FontName = QStringLiteral("Arial");
    st.TextStyles[size_t(no)].Charset = 2;
    EXPECT_FALSE(IsAtSentenceStart(F->RichViewEdit));
}

} // namespace
