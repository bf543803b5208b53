// What follows a change of the text on a real frame: the title an untitled
// note takes from its first line while it is typed, and a note with a
// title of its own left alone.
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QLineEdit>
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

} // namespace
