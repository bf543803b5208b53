// The notes window's merge of changes made through another connection when
// the open note is deleted there, and a refresh notice that a newer refresh
// replaced before it was handled.
#include "modules/notes/tests/NotesFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class NotesRefreshTest : public NotesFormTest {
protected:
    // Runs the refresh the change alert would start, up to its merge.
    void Refresh() {
        int ends = 0;
        TNotesForm::LoadLogHook = [&](const QString& Text) { ends += Text == u"WMSyncFinished end"; };
        ModuleRefresh::StartRefreshThread(Form->FView->Notes(), Form.get());
        EXPECT_TRUE(ProcessUntil([&] { return ends > 0; }, 10000));
        TNotesForm::LoadLogHook = nullptr;
    }
    // Types at the end of the open note's page: the editor then holds an
    // edit it has not stored.
    void TypeIntoEditor(const QString& Text) {
        TRichViewEdit* edit = Form->RichEditFrame1->RichViewEdit;
        edit->setFocus();
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
        QTest::keyClicks(edit, Text);
    }
};

TEST_F(NotesRefreshTest, theOpenNoteWithAnUnstoredEditDeletedElsewhereLeavesTheTreeAndTheList) {
    struct Case {
        bool ToTrash;
        // Whether the page keeps the typed edit afterwards (only a note in
        // the trash still has a row to take it).
        bool EditKept;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ToTrash ? "trashed" : "deleted for good");
        const qint64 a = NewNote(QStringLiteral("A"));
        // No stored page: the editor holds a new one, which a store
        // would insert into the gone note.
        const qint64 b = NewNote(QStringLiteral("B"));
        Open();
        FocusTree(Tree);
        FocusNote(b);
        ASSERT_NE(Form->RichEditFrame1->FNote, nullptr);
        ASSERT_EQ(Form->RichEditFrame1->FNote->idItem(), b);
        TypeIntoEditor(QStringLiteral(" typed"));
        DeleteNotes(*Program, QString::number(b), c.ToTrash);
        Refresh();
        EXPECT_EQ(Titles(), QStringList{QStringLiteral("A")});
        EXPECT_EQ(Form->FView->Notes().IndexOfItem(b), -1);
        EXPECT_EQ(Form->FView->Notes().IndexOfItem(a), 0);
        EXPECT_TRUE(!Form->RichEditFrame1->FNote || Form->RichEditFrame1->FNote->idItem() != b);
        // Nothing of B came back to life: a trashed note stays in the trash.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and STATUS=0").arg(b)), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(b)), c.ToTrash ? 1 : 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1 and TEXT like '%typed%'").arg(b)),
                  c.EditKept ? 1 : 0);
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        DeleteNotes(*Program, QString::number(a), false);
    }
}

TEST_F(NotesRefreshTest, aNoticeWhoseRefreshWasReplacedKeepsTheNoteJustMadeForTheMergeThatBringsIt) {
    NewNote(QStringLiteral("Old"));
    Open();
    FocusTree(Tree);
    const qint64 fresh = NewNote(QStringLiteral("Fresh"));
    Form->FJustCreatedID = fresh;
    int logged = 0;
    TNotesForm::LoadLogHook = [&](const QString& Text) { logged += Text.startsWith(u"WMSyncFinished"); };
    // The notice of a refresh that was cancelled by a newer one: there is
    // no result to take.
    QEvent notice{QEvent::Type(WM_NOTES_SYNCFINISHED)};
    QCoreApplication::sendEvent(Form.get(), &notice);
    TNotesForm::LoadLogHook = nullptr;
    EXPECT_EQ(logged, 0);
    EXPECT_EQ(Form->FJustCreatedID, fresh);
    EXPECT_FALSE(Titles().contains(QStringLiteral("Fresh")));
    // The newer refresh merges the note and selects it.
    Refresh();
    EXPECT_TRUE(Titles().contains(QStringLiteral("Fresh")));
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), fresh);
    EXPECT_EQ(Form->FJustCreatedID, 0);
}

TEST_F(NotesRefreshTest, aNoticeWithoutAResultSelectsANoteJustMadeThatIsAlreadyListed) {
    NewNote(QStringLiteral("Old"));
    const qint64 listed = NewNote(QStringLiteral("Listed"));
    Open();
    FocusTree(Tree);
    Form->FJustCreatedID = listed;
    QEvent notice{QEvent::Type(WM_NOTES_SYNCFINISHED)};
    QCoreApplication::sendEvent(Form.get(), &notice);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), listed);
    EXPECT_EQ(Form->FJustCreatedID, 0);
}

} // namespace
