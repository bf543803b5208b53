// What follows a change of the text on a real frame: the title an untitled
// note takes from its first line while it is typed, and a note with a
// title of its own left alone.
#include "modules/editor/tests/EditorFixture.h"
#include "core/platform/richtext/RVDocument.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

class RichEditChangesDBTest : public vexatest::EditorDBTest {
protected:
    TRichEditFrame* Shown(const QString& title) {
        TRVBody body;
        body.push_back(Block(Para({Text(QString())})));
        TNote* note = StoredNote(title, {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
};

TEST_F(RichEditChangesDBTest, theTitleIsTheFirstLineShortenedToThirtyCharacters) {
    struct Case { const char* text; const char* title; };
    const Case cases[] = {
        {"Shopping list", "Shopping list"},
        // 40 characters: the first 27 and "...".
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz0..."},
        // Blanks at the cut are dropped before the dots.
        {"abcdefghijklmnopqrstuvwxy  0123456789ABCD", "abcdefghijklmnopqrstuvwxy..."},
        {"exactly thirty characters here", "exactly thirty characters here"},
        {"first line\nsecond line", "first line"},
        {"", ""},
    };
    TRichEditFrame* F = Shown(QStringLiteral("New note"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        F->RichViewEdit->LoadText(QString::fromUtf8(c.text));
        F->RichViewEditChange();
        EXPECT_FALSE(F->FTitleValid);
        EXPECT_EQ(F->CurrentTitleText(), QString::fromUtf8(c.title));
        EXPECT_TRUE(F->FTitleValid);
    }
}

TEST_F(RichEditChangesDBTest, typingIntoAnUntitledNoteUpdatesItsTitleAndAnOwnTitleStays) {
    struct Case { const char* noteTitle; bool untitled; };
    const Case cases[] = {{"New note", true}, {"My own title", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteTitle);
        TRichEditFrame* F = Shown(QString::fromUtf8(c.noteTitle));
        QStringList shown;
        F->OnUntitledTitleChanged = [&shown](const QString& t) { shown << t; };
        F->RichViewEdit->setFocus();
        QTest::keyClicks(F->RichViewEdit, QStringLiteral("Hello"));
        EXPECT_EQ(F->RichViewEdit->document()->toPlainText(), QStringLiteral("Hello"));
        if (c.untitled) {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.last(), QStringLiteral("Hello"));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(F->FNote->Title(), QString::fromUtf8(c.noteTitle));
        // Every change restarts the word count.
        EXPECT_TRUE(F->CountWordsTimer->isActive());
        F->OnUntitledTitleChanged = nullptr;
    }
}

TEST_F(RichEditChangesDBTest, theEditorReportsLosingTheFocusOnlyToAWidgetOutsideIt) {
    TRichEditFrame* F = Shown(QStringLiteral("Focus"));
    auto* outside = new QLineEdit(F);
    outside->show();
    int exits = 0;
    F->OnEditorExit = [&exits] { ++exits; };
    struct Case { QWidget* to; int exits; };
    const Case cases[] = {{outside, 1}, {F->RichViewEdit->parentWidget(), 0}};
    for (const Case& c : cases) {
        exits = 0;
        F->RichViewEdit->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(F->RichViewEdit->hasFocus());
        c.to->setFocusPolicy(Qt::StrongFocus);
        c.to->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(exits, c.exits);
    }
    F->OnEditorExit = nullptr;
}

TEST_F(RichEditChangesDBTest, anEmojiIsATwentyOnePixelPictureThatFittingKeepsAndOneUndoTakesAway) {
    TRichEditFrame* F = Shown(QStringLiteral("Emoji"));
    ASSERT_GT(TEmojiDialog::Count(), 7);
    ASSERT_NE(F->EmojiTP, nullptr);
    EXPECT_EQ(F->EmojiTPCalcImageSize(), QSize(30, 30));
    EXPECT_EQ(F->EmojiTP->size(), QSize(150, 240));
    // The set's loading ends in the frame's callback.
    EXPECT_TRUE(QTest::qWaitFor([] { return TEmojiDialog::Loaded(); }, 10000));
    EXPECT_TRUE(F->EmojiSMI->menuAction()->isEnabled());
    F->RichViewEdit->setFocus();
    F->EmojiTPCellClick(2, 1);
    const TRVItemData item = TRVDocument::ItemAt(F->RichViewEdit->document(), 0);
    ASSERT_EQ(item.Kind, rvikPicture);
    EXPECT_EQ(item.Picture.Width, 21);
    EXPECT_EQ(item.Picture.Height, 21);
    EXPECT_FALSE(item.Tag.isEmpty());
    EXPECT_EQ(F->FResizedPictures.count(item.Tag), 1u);
    EXPECT_FALSE(QImage::fromData(item.Picture.Data).isNull());
    // Narrowed and fitted again, it keeps its size.
    F->resize(200, 600);
    F->CheckPictures(true);
    EXPECT_EQ(TRVDocument::ItemAt(F->RichViewEdit->document(), 0).Picture.Width, 21);
    F->UndoExecute();
    EXPECT_TRUE(F->RichViewEdit->document()->toPlainText().isEmpty());
    // Out of the set: nothing.
    F->InsertEmoji(TEmojiDialog::Count());
    EXPECT_TRUE(F->RichViewEdit->document()->toPlainText().isEmpty());
}

TEST_F(RichEditChangesDBTest, aChangeSwitchesThePainterOffUnlessTheApplicationKeepsIt) {
    TRichEditFrame* F = Shown(QStringLiteral("Painter"));
    // The application's own change keeps it; the next change switches it off.
    F->SetCopyFormat(true);
    F->FCopyFormatClicked = 0;
    F->FDoNotResetCopyFormat = true;
    F->RichViewEditChange();
    EXPECT_TRUE(F->FCopyFormatOn);
    EXPECT_FALSE(F->FDoNotResetCopyFormat);
    F->RichViewEditChange();
    EXPECT_FALSE(F->FCopyFormatOn);
    // Within the double-click time of its activation it is locked instead.
    F->SetCopyFormat(true);
    F->FCopyFormatClicked = QDateTime::currentMSecsSinceEpoch();
    F->RichViewEditChange();
    EXPECT_TRUE(F->FCopyFormatOn);
    EXPECT_TRUE(F->FCopyFormatLocked);
    F->SetCopyFormat(false);
}

TEST_F(RichEditChangesDBTest, aPendingCheckBoxIsAddedAtAParagraphStartAndOtherwiseTheHandlingStops) {
    TRichEditFrame* F = Shown(QString());
    QString seen;
    F->OnUntitledTitleChanged = [&seen](const QString& t) { seen = t; };
    F->FNote->SetTitle(QStringLiteral("New note"));
    // Not at a paragraph start: no box, and the title is not passed on.
    F->RichViewEdit->setFocus();
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("ab"));
    const QString typed = F->RichViewEdit->document()->toPlainText();
    EXPECT_EQ(seen, typed);
    F->FAddCheckbox = true;
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("c"));
    EXPECT_TRUE(F->FAddCheckbox);
    EXPECT_EQ(seen, typed);
    // At the start of a new paragraph the box is added.
    F->FAddCheckbox = false;
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    F->FAddCheckbox = true;
    F->RichViewEditChange();
    EXPECT_FALSE(F->FAddCheckbox);
    TRVItem box;
    const int start = F->RichViewEdit->textCursor().block().position();
    EXPECT_TRUE(F->RichViewEdit->ItemAtPosition(start, box) && box.Kind != rvikText);
}

} // namespace
