// The note's reminder from the editor on a real frame, the dialogs
// scripted: a set reminder changed or removed, a new one proposed ten
// minutes from now, seconds always 0; events and to-dos made from the
// selection with a link back to the page.
#include "core/items/Reminder.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

// Fixes the language texts and the clock, so that tooltips, button names and proposed times can be
// compared exactly.
class RichEditReminderDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        SetLangTexts({{410, QStringLiteral("New note")}, {905, QStringLiteral("&Remind at:")},
                      {8588, QStringLiteral("Note reminder")}, {4723, QStringLiteral("Set for %s.")},
                      {4724, QStringLiteral("Change")}, {632, QStringLiteral("Delete")}});
        // The 42 seconds are there to be seen: they must show in a proposed time and be gone from
        // a stored one.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 20, 9, 5, 42));
    }
    void TearDown() override {
        // The clock and the two hooks are shared by the whole process. Left as they are, later
        // tests would run at the fixed time, and the hooks would refer to locals that no longer
        // exist.
        TDateTime::ReleaseClockForTesting();
        TRichEditFrame::ReminderInfoHook() = nullptr;
        TRichEditFrame::ReminderTimeHook() = nullptr;
        EditorDBTest::TearDown();
    }
    // Each call stores a new note, so no reminder is carried over from an earlier case.
    TRichEditFrame* Shown() {
        TRVBody body;
        body.push_back(Block(Para({Text(QStringLiteral("x"))})));
        TNote* note = StoredNote(QStringLiteral("Remind"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->FNote, nullptr);
        return F;
    }
    // Values count in days, so the tolerance is one millisecond. That absorbs rounding of the
    // doubles but still tells apart times that differ by a second.
    static bool Same(TDateTime a, TDateTime b) { return std::abs(a.Value() - b.Value()) < 1.0 / 86400000.0; }
};

TEST_F(RichEditReminderDBTest, aSetReminderIsChangedRemovedOrLeftByTheChoice) {
    const TDateTime at = TDateTime::Encode(2026, 12, 21, 14, 30, 0);
    const TDateTime chosen = TDateTime::Encode(2026, 12, 22, 15, 45, 33);
    // The choice is the number of the button in "Change|Delete", counted from 1; 0 stands for
    // neither of them.
    struct Case { int choice; bool removed; bool changed; };
    const Case cases[] = {{1, false, true}, {2, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        TRichEditFrame* F = Shown();
        F->FNote->Reminder().SetTime(at);
        // Setting the reminder may count as an edit; clearing the flag lets the last check see
        // only what the command did.
        F->FNote->SetModified(false);
        F->ReminderUpdate();
        EXPECT_TRUE(F->Reminder->isChecked());
        EXPECT_TRUE(F->Reminder->toolTip().startsWith(QStringLiteral("Remind at: ")));
        QString buttons, text;
        // Stands in for the question about the set reminder: it records the text and the buttons
        // and answers with the choice of the case.
        TRichEditFrame::ReminderInfoHook() = [&](const QString&, const QString&, const QString& t, const QString& b,
                                                 const QString&) {
            buttons = b;
            text = t;
            return c.choice;
        };
        TDateTime proposed(0);
        // Records the time the dialog would open with, then puts the chosen one in its place;
        // returning true accepts it.
        TRichEditFrame::ReminderTimeHook() = [&](QWidget*, TDateTime& exact) {
            proposed = exact;
            exact = chosen;
            return true;
        };
        F->Reminder->trigger();
        EXPECT_EQ(buttons, QStringLiteral("Change|Delete"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Set for ")));
        EXPECT_FALSE(text.contains(QStringLiteral("%s")));
        if (c.changed) {
            EXPECT_TRUE(Same(proposed, at));
            // The chosen 15:45:33 is stored as 15:45:00. The seconds are cut off, not rounded,
            // which would have given 15:46.
            EXPECT_TRUE(Same(F->FNote->Reminder().Time(), TDateTime::Encode(2026, 12, 22, 15, 45, 0)));
        } else if (c.removed) {
            // A time of 0 means that no reminder is set.
            EXPECT_EQ(F->FNote->Reminder().Time().Value(), 0.0);
            EXPECT_FALSE(F->Reminder->isChecked());
            EXPECT_EQ(F->Reminder->toolTip(), QStringLiteral("Note reminder"));
        } else {
            EXPECT_TRUE(Same(F->FNote->Reminder().Time(), at));
        }
        // Leaving the reminder alone must not mark the note as changed.
        EXPECT_EQ(F->FNote->Modified(), c.changed || c.removed);
    }
}

TEST_F(RichEditReminderDBTest, aNewReminderIsProposedTenMinutesAheadWithSecondsZero) {
    TRichEditFrame* F = Shown();
    bool asked = false;
    // With no reminder set there is nothing to change or delete, so this question must not come
    // up; the flag would show it.
    TRichEditFrame::ReminderInfoHook() = [&](const QString&, const QString&, const QString&, const QString&,
                                             const QString&) { asked = true; return 1; };
    TDateTime proposed(0);
    TRichEditFrame::ReminderTimeHook() = [&](QWidget*, TDateTime& exact) { proposed = exact; return true; };
    F->ReminderExecute();
    EXPECT_FALSE(asked);
    // The clock stands at 9:05:42, so ten minutes on is 9:15:42. The proposal keeps the seconds,
    // and the time stored from it is 9:15:00.
    EXPECT_TRUE(Same(proposed, TDateTime::Encode(2026, 12, 20, 9, 15, 42)));
    EXPECT_TRUE(Same(F->FNote->Reminder().Time(), TDateTime::Encode(2026, 12, 20, 9, 15, 0)));
    EXPECT_TRUE(F->Reminder->isChecked());

    // Cancelling the time dialog changes nothing.
    TRichEditFrame* G = Shown();
    TRichEditFrame::ReminderTimeHook() = [](QWidget*, TDateTime&) { return false; };
    G->ReminderExecute();
    EXPECT_EQ(G->FNote->Reminder().Time().Value(), 0.0);
    EXPECT_FALSE(G->Reminder->isChecked());
}

} // namespace

namespace {

class RichEditCreateFromDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        TRichEditFrame::CreateTaskFromHook() = nullptr;
        TRichEditFrame::CreateToDoFromHook() = nullptr;
        // The module switches are global, so the values from before the test are put back.
        ModuleEnabled[miCalendar] = FCalendar;
        ModuleEnabled[miToDo] = FToDo;
        EditorDBTest::TearDown();
    }
    // Read while the fixture is constructed, before the test body can change the switches.
    bool FCalendar = ModuleEnabled[miCalendar].load(), FToDo = ModuleEnabled[miToDo].load();
};

TEST_F(RichEditCreateFromDBTest, aBackwardsSelectionMakesAnEventLinkedToThePageWithEscapedNames) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("one two three"))})));
    TNote* note = StoredNote(QStringLiteral("A<b>"), {Rtf(body)});
    note->Tabs().Get(0)->SetName(QStringLiteral("P>1"));
    // The page is renamed after the note was stored, so it is marked and stored once more before
    // the frame loads it.
    note->Tabs().Get(0)->SetModified(true);
    Host->Store(false);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    ASSERT_NE(F->CurrentTab(), nullptr);
    const QString link = F->CurrentTab()->GetLink();
    ASSERT_FALSE(link.isEmpty());
    struct Got { QString subject, body; } event, todo;
    TRichEditFrame::CreateTaskFromHook() = [&](const QString& s, const QString& b) { event = {s, b}; };
    TRichEditFrame::CreateToDoFromHook() = [&](const QString& s, const QString& b) { todo = {s, b}; };
    // The anchor is at 13, the end of the text, and the caret at 4, behind "one ". The selected
    // text must still read forwards as "two three".
    F->RichViewEdit->SetSelection(13, 4);
    F->CreateEventExecute();
    // Runs without selecting again, so the first command has to leave the selection as it was.
    F->CreateToDoExecute();
    // The link's text is the note's name, a slash and the page's name. "A<b>" and "P>1" are
    // escaped in it, so their brackets cannot be taken for tags.
    const QString expected = QStringLiteral("<a href=\"") + link + QStringLiteral("\">A&lt;b&gt;/P&gt;1</a>");
    for (const Got& g : {event, todo}) {
        EXPECT_EQ(g.subject, expected);
        EXPECT_EQ(g.body, QStringLiteral("two three"));
    }
}

TEST_F(RichEditCreateFromDBTest, theCommandsShowOnlyWithTheirModuleAndTheirEditor) {
    struct Case { bool module, hook, visible; };
    // Either condition missing hides the commands: the module switched on without a hook is not
    // enough, nor is a hook without the module.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("x"))})));
    TRichEditFrame* F = NewFrame();
    F->Load(StoredNote(QStringLiteral("Vis"), {Rtf(body)}));
    for (const Case& c : cases) {
        // Gives each case its own number in a failure: 11, 10 and 1.
        SCOPED_TRACE(c.module * 10 + c.hook);
        ModuleEnabled[miCalendar] = c.module;
        ModuleEnabled[miToDo] = c.module;
        // Stays empty unless the case asks for a hook; an empty function counts as no editor for
        // the command.
        std::function<void(const QString&, const QString&)> hook;
        if (c.hook) hook = [](const QString&, const QString&) {};
        TRichEditFrame::CreateTaskFromHook() = hook;
        TRichEditFrame::CreateToDoFromHook() = hook;
        EXPECT_EQ(F->CreateEventUpdate(), c.visible);
        EXPECT_EQ(F->CreateToDoUpdate(), c.visible);
    }
}

} // namespace

namespace {

class RichEditConvertDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        TRichEditFrame::TestHookConvert() = nullptr;
        EditorDBTest::TearDown();
    }
    // Stores a note with two pages and shows the second, whose name becomes the title of the new
    // note. The rename is stored first, and the note's id is kept in FNote for counting its pages
    // later.
    TRichEditFrame* TwoPages() {
        TRVBody body;
        body.push_back(Block(Para({Text(QStringLiteral("page text"))})));
        TNote* note = StoredNote(QStringLiteral("Two"), {Rtf(body), Rtf(body)}, {QStringLiteral("first"), QStringLiteral("second")});
        note->Tabs().Get(1)->SetName(QStringLiteral("Moved page"));
        note->Tabs().Get(1)->SetModified(true);
        Host->Store(false);
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        F->SetStripIndex(1);
        EXPECT_EQ(F->CurrentTab()->Name(), QStringLiteral("Moved page"));
        FNote = note->idItem();
        return F;
    }
    qint64 NotesTitled(const QString& title) {
        return DB->ReadFieldAsString(QStringLiteral("select count(*) from NoteFullView where Title=:P0"), title).toLongLong();
    }
    qint64 PagesOf(qint64 note) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNote=:P0"), note);
    }
    qint64 FNote = 0;
};

TEST_F(RichEditConvertDBTest, aPageBecomesANoteAndLeavesItsNoteUnlessItIsReadOnly) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        TRichEditFrame* F = TwoPages();
        if (readOnly) F->CurrentTab()->SetStatusReadOnly(true);
        EXPECT_TRUE(F->ConvertToNoteUpdate());
        // Both rounds use the same database, so the second one already finds the note made by the
        // first. Only the difference counts.
        const qint64 before = NotesTitled(QStringLiteral("Moved page"));
        F->ConvertToNoteExecute();
        EXPECT_EQ(NotesTitled(QStringLiteral("Moved page")), before + 1);
        // A read-only page is copied: the new note appears and the page stays, so there are still
        // 2. Otherwise the page moves out and 1 is left.
        EXPECT_EQ(PagesOf(FNote), readOnly ? 2 : 1);
        EXPECT_EQ(F->StripCount(), readOnly ? 2 : 1);
        // The note is down to its last page, which cannot be turned into a note.
        if (!readOnly) EXPECT_FALSE(F->ConvertToNoteUpdate());
    }
}

TEST_F(RichEditConvertDBTest, aFailureBetweenTheNoteAndItsPageLeavesNoNoteAndThePageInPlace) {
    TRichEditFrame* F = TwoPages();
    // Thrown after the new note has been made and before its page is, so the work already done has
    // to be taken back.
    TRichEditFrame::TestHookConvert() = [] { throw std::runtime_error("forced"); };
    EXPECT_ANY_THROW(F->ConvertToNoteExecute());
    EXPECT_EQ(NotesTitled(QStringLiteral("Moved page")), 0);
    EXPECT_EQ(PagesOf(FNote), 2);
    EXPECT_EQ(F->StripCount(), 2);
    // The error must not leave a transaction open, or later writes would become part of it.
    EXPECT_FALSE(DB->InTransaction(1));
}

TEST_F(RichEditConvertDBTest, theNotesModuleSelectsTheNewNoteEvenForAReadOnlyPage) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        TRichEditFrame* F = TwoPages();
        if (readOnly) F->CurrentTab()->SetStatusReadOnly(true);
        qint64 selected = 0;
        TRichEditFrame::SelectNoteInModuleHook() = [&selected](qint64 id) { selected = id; };
        // Another module shown: nothing is selected.
        TRichEditFrame::MainViewModeHook() = [] { return 1; };
        F->ConvertToNoteExecute();
        EXPECT_EQ(selected, 0);
        // The ordinary page has left its note by now, and the one that remains cannot be
        // converted. Only the read-only page is still there for a second try.
        if (!readOnly) continue;
        TRichEditFrame::MainViewModeHook() = [] { return 3; };
        F->ConvertToNoteExecute();
        ASSERT_NE(selected, 0);
        // The id handed over must be that of the new note, not of the note the page came from.
        EXPECT_NE(selected, FNote);
        EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Title from NoteFullView where idNote=:P0"), selected),
                  QStringLiteral("Moved page"));
    }
    // The first hook refers to the loop's local variable, and this fixture's TearDown resets only
    // TestHookConvert.
    TRichEditFrame::SelectNoteInModuleHook() = nullptr;
    TRichEditFrame::MainViewModeHook() = nullptr;
}

} // namespace
