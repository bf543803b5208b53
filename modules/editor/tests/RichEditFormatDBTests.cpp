// The note editor's formatting commands on a real frame: character styles,
// sizes, sub- and superscript, highlights, paragraph alignment and indents,
// the font box with its recent fonts, search marks and page colour undo;
// and the edit actions, the context menu and the clipboard formats of a copy.
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// Checks the editor's formatting by round trip: a test builds paragraphs and a style sheet, stores
// them as a one-page note, loads that into a real frame, runs a command and reads the result back
// by character position. Items and paragraphs carry only style numbers, so lookups go through the
// editor's own style sheet, where commands add or reuse entries. The second fixture builds on the
// first and reads the clipboard, the context menu and the edit actions. Hooks, module switches,
// the theme and the recent fonts are shared by all frames, so tests put them back.
class RichEditFormatDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        TRichEditFrame::RecentFonts().clear();
    }
    void TearDown() override {
        TRichEditFrame::RecentFonts().clear();
        EditorDBTest::TearDown();
    }

    // A frame showing one page of the given paragraphs and styles.
    TRichEditFrame* Shown(const TRVBody& body, const TRVStyle& style) {
        // The page passes through RTF on its way into the frame, so tests look styles up by
        // position and not by the numbers they passed in.
        TNote* note = StoredNote(QStringLiteral("Format"), {Rtf(body, style)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    TRichEditFrame* PlainText(const QString& text, int halfPoints = 24) {
        TRVStyle style;
        style.TextStyles[0].SizeHalfPoints = halfPoints;
        TRVBody body;
        body.push_back(Block(Para({Text(text)})));
        return Shown(body, style);
    }
    // Finds the item at pos, runs its number through ValidTextNo and returns the entry in the live
    // sheet. It is a reference, so read it before a command that may add a style.
    static const TFontInfo& StyleAt(TRichEditFrame* F, int pos) {
        const TRVItemData d = TRVDocument::ItemAt(F->RichViewEdit->document(), pos);
        return F->RichViewEdit->Style().TextStyles[size_t(F->RichViewEdit->Style().ValidTextNo(d.StyleNo))];
    }
    static const TParaInfo& ParaAt(TRichEditFrame* F, int pos) {
        const TRVParaData p = TRVDocument::ParaOfBlock(F->RichViewEdit->document()->findBlock(pos));
        return F->RichViewEdit->Style().ParaStyles[size_t(F->RichViewEdit->Style().ValidParaNo(p.ParaNo))];
    }
    // Qt counts the final paragraph separator, hence the -1: "twelve" has a characterCount of 7
    // and end is 6. With the default caret the anchor goes to the end and the caret to 0, which
    // matters because the bold button follows the style at the caret. Another caret value selects
    // from 0 up to that value.
    static void SelectAll(TRichEditFrame* F, int caret = 0) {
        const int end = F->RichViewEdit->document()->characterCount() - 1;
        F->RichViewEdit->SetSelection(caret == 0 ? end : 0, caret);
    }
};

TEST_F(RichEditFormatDBTest, boldOnAMixedSelectionFollowsTheCaretAndASecondClickClearsIt) {
    TRVStyle style;
    TFontInfo bold = style.TextStyles[0];
    bold.Style = rvfsBold;
    const int boldNo = int(style.TextStyles.size());
    style.TextStyles.push_back(bold);
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("plain ")), Text(QStringLiteral("BOLD"), boldNo)})));
    TRichEditFrame* F = Shown(body, style);
    ASSERT_TRUE(StyleAt(F, 7).Bold());
    SelectAll(F, 0); // the caret in the plain text
    EXPECT_FALSE(F->BoldBtn->isChecked());
    F->BoldBtn->trigger();
    // 0 and 3 lie in "plain ", 7 and 9 in "BOLD". Inverting each run separately would have cleared
    // the last two; instead the unchecked button makes the whole selection bold.
    for (int pos : {0, 3, 7, 9}) EXPECT_TRUE(StyleAt(F, pos).Bold()) << pos;
    EXPECT_TRUE(F->BoldBtn->isChecked());
    F->BoldBtn->trigger();
    for (int pos : {0, 3, 7, 9}) EXPECT_FALSE(StyleAt(F, pos).Bold()) << pos;
    // The unchanged style was found again: the sheet did not grow without end.
    const size_t count = F->RichViewEdit->Style().TextStyles.size();
    F->BoldBtn->trigger();
    F->BoldBtn->trigger();
    EXPECT_EQ(F->RichViewEdit->Style().TextStyles.size(), count);
}

TEST_F(RichEditFormatDBTest, subAndSuperscriptKeepTheNormalSizeInTheShift) {
    TRichEditFrame* F = PlainText(QStringLiteral("twelve"), 24);
    SelectAll(F);
    // Three quarters of 12 points is 9, or 18 half points. Switching from super- to subscript
    // keeps 18 instead of shrinking again, and a second click on the same button brings back 24
    // and shift 0, so the normal size must survive the change.
    struct Step {
        QAction* button;
        int halfPoints, shift;
    } steps[] = {{F->SuperscriptBtn, 18, 36}, {F->SubscriptBtn, 18, -36}, {F->SubscriptBtn, 24, 0},
                 {F->SuperscriptBtn, 18, 36}, {F->SuperscriptBtn, 24, 0}};
    for (const Step& s : steps) {
        s.button->trigger();
        EXPECT_EQ(StyleAt(F, 1).SizeHalfPoints, s.halfPoints) << s.button->objectName().toStdString();
        EXPECT_EQ(StyleAt(F, 1).VShift, s.shift) << s.button->objectName().toStdString();
    }
    // 14 points gives 10 (10.5 rounds to even); 10 gives 8 (7.5 rounds to even).
    for (auto [from, to] : {std::pair{28, 20}, std::pair{20, 16}}) {
        TRichEditFrame* G = PlainText(QStringLiteral("x"), from);
        SelectAll(G);
        G->SuperscriptBtn->trigger();
        EXPECT_EQ(StyleAt(G, 0).SizeHalfPoints, to) << from;
    }
}

TEST_F(RichEditFormatDBTest, sizeStepsFollowTheListAndStopAtItsEnds) {
    // Walks the size list in half points. 26 is not in it, so up gives 28 and down gives 24, and
    // from 24 the next step up skips it too. Sizes at an end stay put, while those outside the
    // list come back to the nearest end: 200 goes down to 144 and 10 goes up to 16.
    struct Case {
        int fromHalfPoints;
        bool up;
        int toHalfPoints;
    } cases[] = {{144, true, 144}, {16, false, 16}, {26, true, 28}, {26, false, 24}, {24, true, 28},
                 {200, false, 144}, {10, true, 16}};
    for (const Case& c : cases) {
        TRichEditFrame* F = PlainText(QStringLiteral("size"), c.fromHalfPoints);
        SelectAll(F);
        (c.up ? F->FontSizeUp : F->FontSizeDown)->trigger();
        EXPECT_EQ(StyleAt(F, 1).SizeHalfPoints, c.toHalfPoints) << c.fromHalfPoints << (c.up ? " up" : " down");
    }
}

TEST_F(RichEditFormatDBTest, typedSizesAndFontNamesApplyAsTyped) {
    TRichEditFrame* F = PlainText(QStringLiteral("typed"));
    SelectAll(F);
    // 16 points are stored as 32 half points. Text that is no number gives 20, that is 10 points,
    // and the empty box gives 20 as well, so neither leaves the text with a zero size.
    for (auto [typed, halfPoints] : {std::pair{"16", 32}, std::pair{"big", 20}, std::pair{"", 20}}) {
        F->FontSizeCB->setEditText(QString::fromLatin1(typed));
        F->FontSizeCBChange();
        EXPECT_EQ(StyleAt(F, 1).SizeHalfPoints, halfPoints) << typed;
    }
    F->FontsCB->addItem(QStringLiteral("Known Font"));
    F->FontsCB->setCurrentIndex(F->FontsCB->count() - 1);
    F->FontsCBChange();
    EXPECT_EQ(StyleAt(F, 1).FontName, QStringLiteral("Known Font"));
    // FLastValidFont keeps the index of the last font found in the list. An unlisted name is still
    // applied to the text but does not move it, and leaving the box shows the listed name again.
    EXPECT_EQ(F->FLastValidFont, F->FontsCB->count() - 1);
    F->FontsCB->setEditText(QStringLiteral("No Such Font"));
    F->FontsCBChange();
    EXPECT_EQ(StyleAt(F, 1).FontName, QStringLiteral("No Such Font"));
    F->FontsCBExit();
    EXPECT_EQ(F->FontsCB->currentText(), QStringLiteral("Known Font"));
}

TEST_F(RichEditFormatDBTest, aHighlightOnBlackTextInTheDarkThemeTurnsTheTextWhiteOnce) {
    ApplyDarkStyle();
    TRVStyle style;
    TFontInfo lit = style.TextStyles[0];
    // This run already has a highlight, the other has none. Only the newly highlighted run turns
    // white; here the background alone changes from green to yellow and the text stays black.
    lit.BackColor = QColor(0, 255, 0);
    const int litNo = int(style.TextStyles.size());
    style.TextStyles.push_back(lit);
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("black ")), Text(QStringLiteral("lit"), litNo)})));
    TRichEditFrame* F = Shown(body, style);
    F->FLastBackColor = RGBColor(255, 255, 0);
    SelectAll(F);
    F->BackColorMI->trigger();
    // The theme is global, so it is switched back before the checks, which read colours from the
    // editor's style sheet and not from the screen.
    ApplyLightStyle();
    EXPECT_EQ(StyleAt(F, 1).BackColor, QColor(255, 255, 0));
    EXPECT_EQ(StyleAt(F, 1).Color, QColor(255, 255, 255));
    EXPECT_EQ(StyleAt(F, 7).BackColor, QColor(255, 255, 0));
    EXPECT_EQ(StyleAt(F, 7).Color, QColor(0, 0, 0));
}

TEST_F(RichEditFormatDBTest, alignmentAndIndentsChangeParagraphsButMoveListsByLevel) {
    TRVStyle style;
    TRVListInfo bullets;
    bullets.Levels.resize(3);
    style.ListStyles.push_back(bullets);
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("plain paragraph"))})));
    TRVParaData item = Para({Text(QStringLiteral("bullet item"))});
    item.ListNo = 0;
    body.push_back(Block(item));
    TRichEditFrame* F = Shown(body, style);
    const int bulletPos = F->RichViewEdit->document()->findBlockByNumber(1).position() + 2;

    F->RichViewEdit->SetSelection(2, 2);
    F->CenterBtn->trigger();
    EXPECT_EQ(ParaAt(F, 2).Alignment, rvaCenter);
    EXPECT_TRUE(F->CenterBtn->isChecked());
    EXPECT_FALSE(F->LeftBtn->isChecked());
    // One click adds 20, as the last step shows, so 12 clicks would reach 240; the indent stops at
    // 200. On the way back it stops at 0 rather than going negative.
    for (int i = 0; i < 12; ++i) F->IndentRightTBI->trigger();
    EXPECT_EQ(ParaAt(F, 2).LeftIndent, 200);
    for (int i = 0; i < 12; ++i) F->IndentLeftTBI->trigger();
    EXPECT_EQ(ParaAt(F, 2).LeftIndent, 0);
    F->IndentRightTBI->trigger();
    EXPECT_EQ(ParaAt(F, 2).LeftIndent, 20);

    F->RichViewEdit->SetSelection(bulletPos, bulletPos);
    const TParaInfo before = ParaAt(F, bulletPos);
    F->CenterBtn->trigger();
    EXPECT_TRUE(ParaAt(F, bulletPos).IsEqual(before));
    // For a list item the indent is the level: ListLevel goes from 0 to 1 while LeftIndent keeps
    // its value.
    F->IndentRightTBI->trigger();
    const QTextBlock b = F->RichViewEdit->document()->findBlock(bulletPos);
    EXPECT_EQ(TRVDocument::ParaOfBlock(b).ListLevel, 1);
    EXPECT_EQ(ParaAt(F, bulletPos).LeftIndent, before.LeftIndent);
    // One command, one undo step.
    F->UndoExecute();
    EXPECT_EQ(TRVDocument::ParaOfBlock(F->RichViewEdit->document()->findBlock(bulletPos)).ListLevel, 0);
}

TEST_F(RichEditFormatDBTest, aHeadingLineChoosesTheFontBelowAndTheSixthFontPushesTheOldestOut) {
    TRichEditFrame* F = PlainText(QStringLiteral("fonts"));
    TRichEditFrame::RecentFonts() = {QStringLiteral("Recent One")};
    F->FillFontsList();
    ASSERT_GE(F->FontsCB->count(), 3);
    EXPECT_EQ(F->FontsCB->itemText(0), QStringLiteral("    ") + GetLangStr(3666));
    EXPECT_FALSE(TRichEditFrame::FontsCBItemEnabled(F->FontsCB, 0));
    EXPECT_EQ(F->FontsCB->itemText(1), QStringLiteral("Recent One"));
    EXPECT_EQ(F->FontsCB->itemData(2).toInt(), 99);
    SelectAll(F);
    // setCurrentIndex can land on a disabled row, so the handler has to move on to the entry below
    // and apply that font.
    F->FontsCB->setCurrentIndex(0);
    F->FontsCBChange();
    EXPECT_EQ(F->FontsCB->currentIndex(), 1);
    EXPECT_EQ(F->FRecentFontCandidate, QStringLiteral("Recent One"));
    EXPECT_EQ(StyleAt(F, 1).FontName, QStringLiteral("Recent One"));

    TRichEditFrame::RecentFonts().clear();
    for (const char* name : {"F1", "F2", "F3", "F4", "F5", "F6"}) {
        // A choice is only a candidate until CommitRecentFont puts it in front, trims the list to
        // five and empties the field. After F6 the list is F6 to F2 and F1 has dropped out.
        F->FRecentFontCandidate = QString::fromLatin1(name);
        F->CommitRecentFont();
    }
    const QStringList expected{"F6", "F5", "F4", "F3", "F2"};
    EXPECT_EQ(TRichEditFrame::RecentFonts(), expected);
    EXPECT_EQ(Settings::Notes::RecentFonts.Get(), expected);
    EXPECT_TRUE(F->FRecentFontCandidate.isEmpty());
    // Choosing a listed font again moves it to the top.
    F->FRecentFontCandidate = QStringLiteral("F3");
    F->CommitRecentFont();
    EXPECT_EQ(TRichEditFrame::RecentFonts(), (QStringList{"F3", "F6", "F5", "F4", "F2"}));
    EXPECT_EQ(F->FontsCB->itemText(1), QStringLiteral("F3"));
}

TEST_F(RichEditFormatDBTest, markingAStyleTwiceDoesNotMarkTheMarkedCopyAndLinksTurnBlue) {
    TRichEditFrame* F = PlainText(QStringLiteral("hit"));
    // 500 asks for the marked copy of a style and gets back its number. The copy can be found by
    // its name, and its NextStyleNo leads back to style 0.
    const int marked = F->RichViewEditStyleConversion(0, 500);
    ASSERT_NE(marked, 0);
    const TFontInfo& m = F->RichViewEdit->Style().TextStyles[size_t(marked)];
    EXPECT_EQ(m.StyleName, QStringLiteral("MS_0"));
    EXPECT_EQ(m.NextStyleNo, 0);
    EXPECT_TRUE(F->FMarked);
    // Converting the copy returns the copy itself, and converting style 0 again finds the same
    // one, so repeated searches do not pile up styles.
    EXPECT_EQ(F->RichViewEditStyleConversion(marked, 500), marked);
    EXPECT_EQ(F->RichViewEditStyleConversion(0, 500), marked);

    const int link = F->RichViewEditStyleConversion(0, 501);
    const TFontInfo& l = F->RichViewEdit->Style().TextStyles[size_t(link)];
    EXPECT_TRUE(l.Jump);
    EXPECT_TRUE(l.Underline());
    EXPECT_EQ(l.Color, QColor(0, 0, 255));
    EXPECT_TRUE(l.StyleName.isEmpty());
    EXPECT_EQ(F->FindTextStyleByName(QStringLiteral("MS_0")), marked);
    EXPECT_EQ(F->FindTextStyleByName(QStringLiteral("none such")), -1);
}

TEST_F(RichEditFormatDBTest, pageColourChangesAreStoredAtOnceAndUndoneInOrderWithTyping) {
    TRichEditFrame* F = PlainText(QStringLiteral("page"));
    const qint64 id = F->CurrentTab()->idItem();
    auto Stored = [&] {
        return DB->ReadFieldAsInt64(QStringLiteral("select BackColor from NoteTabs where idNoteTab=:P0"), id);
    };
    const qint64 first = Stored();
    F->FLastPageColor = RGBColor(255, 0, 0);
    F->PageColorMIClick();
    EXPECT_EQ(Stored(), RGBColor(255, 0, 0));
    F->FLastPageColor = RGBColor(0, 0, 255);
    F->PageColorMIClick();
    EXPECT_EQ(Stored(), RGBColor(0, 0, 255));
    EXPECT_EQ(F->RichViewEdit->viewport()->palette().color(QPalette::Base), QColor(0, 0, 255));
    // Typing after the change is undone first, then the colours.
    QTextCursor c = F->RichViewEdit->textCursor();
    c.setPosition(0);
    F->RichViewEdit->setTextCursor(c);
    F->RichViewEdit->insertPlainText(QStringLiteral("X"));
    // Three steps can now be undone: red, blue, then X. The first undo takes only X and leaves the
    // stored colour blue; the next two go back to red and to the first colour, and redo replays
    // the colours forwards.
    F->UndoExecute();
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral("page"));
    EXPECT_EQ(Stored(), RGBColor(0, 0, 255));
    F->UndoExecute();
    EXPECT_EQ(Stored(), RGBColor(255, 0, 0));
    F->UndoExecute();
    EXPECT_EQ(Stored(), first);
    F->RedoExecute();
    EXPECT_EQ(Stored(), RGBColor(255, 0, 0));
    F->RedoExecute();
    EXPECT_EQ(Stored(), RGBColor(0, 0, 255));
}

TEST_F(RichEditFormatDBTest, theColourBarSitsOnTheImagesLowerEdgeAtEveryScale) {
    // A QRect made from two points includes both corners, so at scale 1 the bar is 12 wide and 4
    // high, in rows 14 to 17. A 16 pixel image ends at row 15, so half of the bar hangs below it.
    struct Case {
        double scale;
        QRect bar;
        int size;
    } cases[] = {{1.0, QRect(QPoint(2, 14), QPoint(13, 17)), 16},
                 {1.25, QRect(QPoint(2, 17), QPoint(17, 21)), 20}, // 2.5 and 16.25 round down
                 {1.5, QRect(QPoint(3, 21), QPoint(20, 26)), 24}}; // 19.5 rounds to even
    for (const Case& c : cases)
        EXPECT_EQ(TRichEditFrame::ColorBarRect(QRect(0, 0, c.size, c.size), c.scale), c.bar) << c.scale;
    TRichEditFrame* F = PlainText(QStringLiteral("bar"));
    F->FLastFontColor = RGBColor(255, 0, 0);
    const QImage drawn = F->ColorMIDrawImage(F->FontColorMI, QImage(16, 24, QImage::Format_ARGB32), false, 1.0);
    EXPECT_EQ(drawn.pixelColor(5, 16), QColor(255, 0, 0));
    const QImage off = F->ColorMIDrawImage(F->FontColorMI, QImage(16, 24, QImage::Format_ARGB32), true, 1.0);
    // A disabled item shows only an outline: the pixel inside the bar is transparent and the one
    // on its left edge, column 2, is grey.
    EXPECT_EQ(off.pixelColor(5, 16).alpha(), 0);
    EXPECT_EQ(off.pixelColor(2, 16), QColor(0xA0, 0xA0, 0xA0));
}

} // namespace

// ---- edit actions, context menu and clipboard ----------------------------------------

namespace {

class RichEditClipboardDBTest : public RichEditFormatDBTest {
protected:
    // The window has to be active before the editor can take the focus, and focus arrives through
    // events, so the check waits while the event loop runs.
    static void Focus(TRichEditFrame* F) {
        F->activateWindow();
        QApplication::setActiveWindow(F);
        F->RichViewEdit->setFocus();
        QTRY_VERIFY(F->EditorFocused());
    }
    static int ItemsOfKind(const TRVContent& c, TRVItemKind kind) {
        int n = 0;
        for (const TRVBlockData& b : c.Body)
            for (const TRVItemData& i : b.Para.Items) n += i.Kind == kind;
        return n;
    }
};

TEST_F(RichEditClipboardDBTest, aCopyWithAnAnchorPutsEveryFormatWithoutItAndTheHtmlBetweenMarkers) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("copied text"))})));
    body.push_back(Block(Para({Text(QStringLiteral("second ")), Picture(8, 6)})));
    TRichEditFrame* F = Shown(body, TRVStyle());
    TRVContent anchor;
    anchor.Style = F->RichViewEdit->Style();
    anchor.Body.push_back(Block(Para({Checkpoint(QStringLiteral("spot"))})));
    F->RichViewEdit->SetSelection(0, 0);
    F->RichViewEdit->InsertContent(anchor);
    SelectAll(F);
    // Proves that the checkpoint is in the selection; without this, its absence from the clipboard
    // would say nothing about the copy.
    ASSERT_EQ(ItemsOfKind(F->RichViewEdit->SelectionContent(), rvikCheckpoint), 1);
    ASSERT_TRUE(F->CopyNoteSelection(F->RichViewEdit));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    TRVContent native, rtf;
    // Both formats are parsed back, so the counts show what a reader of the clipboard would get
    // and not just what the bytes look like.
    ASSERT_TRUE(RVLoadNative(m->data(QString::fromLatin1(TRichViewEdit::NativeMime)), native));
    ASSERT_TRUE(RVLoadRtf(m->data(QStringLiteral("text/rtf")), rtf));
    EXPECT_EQ(ItemsOfKind(native, rvikCheckpoint), 0);
    EXPECT_EQ(ItemsOfKind(rtf, rvikCheckpoint), 0);
    EXPECT_EQ(ItemsOfKind(native, rvikPicture), 1);
    EXPECT_TRUE(m->text().contains(QStringLiteral("copied text")));
    const QByteArray html = m->data(QStringLiteral("text/html"));
    EXPECT_FALSE(html.contains("spot"));
    // Windows puts a header starting with Version: before HTML on its clipboard; the text/html
    // data must begin without it.
    EXPECT_FALSE(html.startsWith("Version:"));
    const qsizetype start = html.indexOf("<!--StartFragment-->"), end = html.indexOf("<!--EndFragment-->");
    ASSERT_GE(start, 0);
    ASSERT_GT(end, start);
    EXPECT_TRUE(html.mid(start, end - start).contains("copied text"));
    EXPECT_GT(html.indexOf("Vexaimg"), start);
    // Nothing selected: nothing copied, the clipboard stays.
    F->RichViewEdit->SetSelection(2, 2);
    EXPECT_FALSE(F->CopyNoteSelection(F->RichViewEdit));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/html")));
}

TEST_F(RichEditClipboardDBTest, cutIsOffAndCopyOnInAReadOnlyNoteAndCutMovesTheText) {
    TRichEditFrame* F = PlainText(QStringLiteral("cut me"));
    Focus(F);
    F->RichViewEdit->SetSelection(0, 3);
    F->UpdateEditActions();
    EXPECT_TRUE(F->Cut->isEnabled());
    F->CutExecute();
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral(" me"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("cut"));
    // A read-only page (every caret move applies the page's state again).
    F->ReadOnlyMIClick();
    ASSERT_TRUE(F->RichViewEdit->isReadOnly());
    F->RichViewEdit->SetSelection(0, 2);
    ASSERT_TRUE(F->RichViewEdit->isReadOnly());
    F->UpdateEditActions();
    EXPECT_FALSE(F->Cut->isEnabled());
    EXPECT_TRUE(F->Copy->isEnabled());
    EXPECT_FALSE(F->Paste->isEnabled());
    EXPECT_FALSE(F->Undo->isEnabled());
    // Called directly, past the disabled action, so the method itself must leave a read-only text
    // alone.
    F->CutExecute();
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral(" me"));
}

TEST_F(RichEditClipboardDBTest, theContextMenuShowsSuggestionsForAMarkedWordAndKeepsTheSelection) {
    // The hook is static and has suggestions for one word only; for other words it returns an
    // empty list. It is cleared at the end, or later tests would still get these answers.
    TRichEditFrame::SpellSuggestionsHook() = [](const QString& w) {
        return w == QStringLiteral("wrongg") ? QStringList{"wrong", "wrung"} : QStringList();
    };
    TRichEditFrame* F = PlainText(QStringLiteral("right wrongg words"));
    F->RichViewEdit->OnSpellingCheckWord = [](const QString& w) { return w != QStringLiteral("wrongg"); };
    F->RichViewEdit->StartLiveSpelling();
    // Spelling marks arrive while the event loop runs, so wait until nothing is pending and the
    // mark is there. Position 8 lies in "wrongg", which covers 6 to 11.
    QTRY_COMPARE(F->RichViewEdit->LiveSpellingPending(), 0);
    QTRY_VERIFY(F->RichViewEdit->MisspelledWordAt(8));
    F->RichViewEdit->SetSelection(8, 8);
    F->EditPMPopup();
    const QList<QAction*> items = F->EditPM->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_EQ(items[1]->text(), QStringLiteral("wrung"));
    EXPECT_EQ(items[2], F->N00);
    EXPECT_TRUE(F->AddToDictTBI->isVisible());
    EXPECT_EQ(F->FMisWord, QStringLiteral("wrongg"));
    // Elsewhere the suggestions go again; the selection is the user's.
    F->RichViewEdit->SetSelection(4, 1);
    F->EditPMPopup();
    EXPECT_EQ(F->EditPM->actions().first(), F->N00);
    EXPECT_FALSE(F->AddToDictTBI->isVisible());
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(anchor, 4);
    EXPECT_EQ(caret, 1);
    TRichEditFrame::SpellSuggestionsHook() = nullptr;
}

TEST_F(RichEditClipboardDBTest, aLinkAtTheCaretKeepsTheSelectionAndCreateNeedsAModule) {
    TRVStyle style;
    TFontInfo jump = style.TextStyles[0];
    jump.Jump = true;
    const int jumpNo = int(style.TextStyles.size());
    style.TextStyles.push_back(jump);
    TRVItemData link = Text(QStringLiteral("site"), jumpNo);
    link.Tag = QStringLiteral("/tmp/some-file.txt");
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("see ")), link, Text(QStringLiteral(" now"))})));
    TRichEditFrame* F = Shown(body, style);
    Focus(F);
    // "see " takes 0 to 3 and the link 4 to 7. Opening the menu with the caret inside a link must
    // not widen or move the selection.
    F->RichViewEdit->SetSelection(1, 6); // the caret inside the link
    F->EditPMPopup();
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(caret, 6);

    const bool calendar = ModuleEnabled[miCalendar], todo = ModuleEnabled[miToDo];
    // The new event's and to-do's editors are there (unset, both stay hidden).
    TRichEditFrame::CreateTaskFromHook() = [](const QString&, const QString&) {};
    TRichEditFrame::CreateToDoFromHook() = [](const QString&, const QString&) {};
    // With both hooks set, either module alone shows the entry, and with neither it stays hidden.
    for (auto [cal, td, shown] : {std::tuple{true, false, true}, std::tuple{false, true, true},
                                  std::tuple{false, false, false}}) {
        ModuleEnabled[miCalendar] = cal;
        ModuleEnabled[miToDo] = td;
        F->EditPMPopup();
        EXPECT_EQ(F->CreateMI->isVisible(), shown) << cal << td;
    }
    TRichEditFrame::CreateTaskFromHook() = nullptr;
    TRichEditFrame::CreateToDoFromHook() = nullptr;
    ModuleEnabled[miCalendar] = true;
    F->EditPMPopup();
    EXPECT_FALSE(F->CreateMI->isVisible());
    ModuleEnabled[miCalendar] = calendar;
    ModuleEnabled[miToDo] = todo;
    F->RichViewEdit->SetSelection(2, 2);
    F->EditPMPopup();
    EXPECT_FALSE(F->CreateMI->isVisible());
}

TEST_F(RichEditClipboardDBTest, theSharedCopyKeepsAnchorsInTheEditorsFormatsButNotInTheHtml) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("kept text"))})));
    TRichEditFrame* F = Shown(body, TRVStyle());
    TRVContent anchor;
    anchor.Style = F->RichViewEdit->Style();
    anchor.Body.push_back(Block(Para({Checkpoint(QStringLiteral("mark"))})));
    F->RichViewEdit->SetSelection(0, 0);
    F->RichViewEdit->InsertContent(anchor);
    SelectAll(F);
    ASSERT_EQ(ItemsOfKind(F->RichViewEdit->SelectionContent(), rvikCheckpoint), 1);
    // Unlike CopyNoteSelection, this copy keeps the checkpoint in the native format, so the anchor
    // can travel with the text; the HTML must still leave its name out.
    ASSERT_TRUE(CopyRichText(F->RichViewEdit));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    TRVContent native;
    ASSERT_TRUE(RVLoadNative(m->data(QString::fromLatin1(TRichViewEdit::NativeMime)), native));
    EXPECT_EQ(ItemsOfKind(native, rvikCheckpoint), 1);
    const QByteArray html = m->data(QStringLiteral("text/html"));
    EXPECT_TRUE(html.contains("<!--StartFragment-->"));
    EXPECT_TRUE(html.contains("kept text"));
    EXPECT_FALSE(html.contains("mark"));
}

TEST_F(RichEditClipboardDBTest, pastePlainInsertsOnlyTheTextInTheTypingStyle) {
    TRichEditFrame* F = PlainText(QStringLiteral("start "));
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here. It
    // offers HTML and text at once, which gives the paste the chance to choose wrongly.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b> <a href=\"http://x\">link</a>"));
    data->setText(QStringLiteral("bold link"));
    QGuiApplication::clipboard()->setMimeData(data);
    F->RichViewEdit->SetSelection(6, 6);
    const int typing = F->RichViewEdit->CurTextStyleNo();
    F->PastePlain->trigger();
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral("start bold link"));
    const TRVStyle& st = F->RichViewEdit->Style();
    // Position 8 is inside "bold", which begins at 6 and is bold in the HTML, so a paste that took
    // the HTML would show up in the style checks.
    const TRVItemData pasted = TRVDocument::ItemAt(F->RichViewEdit->document(), 8);
    EXPECT_FALSE(st.TextStyles[size_t(st.ValidTextNo(pasted.StyleNo))].Jump);
    EXPECT_TRUE(pasted.Tag.isEmpty());
    const TFontInfo& typed = st.TextStyles[size_t(st.ValidTextNo(typing))];
    const TFontInfo& got = st.TextStyles[size_t(st.ValidTextNo(pasted.StyleNo))];
    EXPECT_EQ(got.SizeHalfPoints, typed.SizeHalfPoints);
    EXPECT_EQ(got.Style, typed.Style);
    EXPECT_EQ(got.FontName, typed.FontName);
}

TEST_F(RichEditFormatDBTest, moreColoursOpensTheColourDialogAtTheLastColourAndACancelChangesNothing) {
    TRichEditFrame* F = PlainText(QStringLiteral("colour me"));
    SelectAll(F);
    QAction more;
    TMenuItemData d;
    // A Tag of -1 marks the entry that opens the colour dialog instead of giving a colour itself.
    d.Tag = -1;
    SetMenuItemData(&more, d);
    TDialogAnswerer colours;
    colours.AnswerCancel();
    F->FLastFontColor = RGBColor(1, 2, 3);
    F->FontColorChosen(&more);
    // Calls grows with every dialog and is not reset: the cancelled one, the font colour and the
    // page colour make 3 at the end.
    ASSERT_EQ(colours.Calls.size(), 1);
    EXPECT_EQ(colours.Calls[0].Kind, TDialogKind::ChooseColor);
    EXPECT_EQ(colours.Calls[0].StartColor, RGBColor(1, 2, 3));
    EXPECT_EQ(F->FLastFontColor, RGBColor(1, 2, 3));
    EXPECT_NE(StyleAt(F, 2).Color, ToQColor(RGBColor(1, 2, 3)));
    colours.AnswerColor(RGBColor(0, 0, 200));
    F->FontColorChosen(&more);
    EXPECT_EQ(F->FLastFontColor, RGBColor(0, 0, 200));
    EXPECT_EQ(StyleAt(F, 2).Color, ToQColor(RGBColor(0, 0, 200)));
    // The page colour the same way, stored with the page.
    colours.AnswerColor(RGBColor(0, 0, 200));
    F->PageColorChosen(&more);
    EXPECT_EQ(colours.Calls.size(), 3);
    EXPECT_EQ(F->FLastPageColor, RGBColor(0, 0, 200));
    EXPECT_EQ(F->CurrentTab()->BackColor(), RGBColor(0, 0, 200));
    // The menus fill with the palette when they open.
    F->FontColorMIPopup();
    EXPECT_FALSE(F->FontColorPM->actions().isEmpty());
}

} // namespace
