// Open note editors following changes made elsewhere: another connection
// deletes, moves, adds and changes pages; the frame's own saves, events
// during a load, a locked program and a search filter.
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVText.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

using vexatest::ProcessFor;
using vexatest::ProcessUntil;

// Counts alerts so that a test can tell a new one from those that came before it.
class TNoteTabAlerts {
public:
    void Seen() { ++Count; }
    int Count = 0;
};

class OpenEditorsDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        // Alerts is handed over by address and called through a member pointer, so it must stay in
        // place while the registration lasts. The base SetUp comes first because Program is used
        // here.
        Program->AddEventAlert(QStringLiteral("NOTETAB"), &Alerts, &TNoteTabAlerts::Seen);
    }
    // The frame registers its refresh at its first load; the first answer
    // of the events component after registering is not an alert.
    void Settle() { ProcessFor(300); }
    // Waits for the alert the other writer's change causes.
    void AwaitAlert(int before) { ASSERT_TRUE(ProcessUntil([&] { return Alerts.Count > before; })); ProcessFor(50); }

    TNote* PagesNote(const QString& title, const QStringList& texts) {
        QList<QByteArray> pages;
        // One empty byte array per text keeps both lists the same length.
        for (qsizetype i = 0; i < texts.size(); ++i) pages << QByteArray();
        return StoredNote(title, pages, texts);
    }
    // Reads the captions from the frame's note, not from the tab strip, so tests that care about
    // the strip check StripCount as well.
    QStringList Captions(TRichEditFrame* F) {
        QStringList out;
        for (int i = 0; i < F->PageCount(); ++i) out << F->FNote->Tabs().Get(i)->Text();
        return out;
    }
    // Another writer's change of a page's text, through the item model.
    void OtherWriterSetsText(qint64 note, qint64 page, const QString& text) {
        // Works on a list of its own, loaded by id, so the change reaches an open frame through
        // the database and not through the note object the test holds.
        TNoteList list(*DB);
        list.SetDefaultidTree(Tree);
        list.Load(QString::number(note));
        list.LoadTabs(true);
        TNoteTab* tab = list.FindTab(page);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(tab, nullptr);
        tab->SetText(text);
        // The formatted text is emptied too, so that the old wording does not stay stored beside
        // the new plain text.
        tab->FormatedText().Clear();
        tab->Store(false);
    }
    TNoteTabAlerts Alerts;
};

TEST_F(OpenEditorsDBTest, aPageDeletedElsewhereLeavesEveryFrameAndTheSelectionStaysOnItsPage) {
    TNote* note = PagesNote(QStringLiteral("Shared"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TRichEditFrame* F = NewFrame();
    TRichEditFrame* G = NewFrame();
    F->Load(note);
    G->Load(note);
    // Selects the last page, so that removing the first one shifts its position from 2 to 1. A
    // selection kept by position instead of by page would then show up.
    F->SelectTab(note->Tabs().Get(2)->idItem());
    Settle();
    // Must be read before the change. A count taken afterwards might already include the alert,
    // and the wait would run out.
    const int before = Alerts.Count;
    // A page counts as deleted once its STATUS is 1; the row itself stays in the table.
    Exec(QStringLiteral("update NOTETABS set STATUS=1 where IDNOTETAB=%1").arg(note->Tabs().Get(0)->idItem()));
    AwaitAlert(before);
    EXPECT_EQ(Captions(F), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(Captions(G), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(F->StripCount(), 2);
    EXPECT_EQ(F->CurrentTab()->Text(), QStringLiteral("c"));
    // The editor's content is checked besides the selected tab, since the two could disagree after
    // the strip changes.
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral("c"));
}

TEST_F(OpenEditorsDBTest, aPageMovedToAnotherNoteLeavesOneFrameAndAppearsInTheOther) {
    TNote* first = PagesNote(QStringLiteral("First"), {QStringLiteral("stay"), QStringLiteral("move")});
    TNote* second = PagesNote(QStringLiteral("Second"), {QStringLiteral("there")});
    TRichEditFrame* F = NewFrame();
    TRichEditFrame* G = NewFrame();
    F->Load(first);
    G->Load(second);
    Settle();
    const int before = Alerts.Count;
    // Only the owner of the row changes, so a single alert has to make one frame drop the page and
    // the other take it in.
    Exec(QStringLiteral("update NOTETABS set IDNOTE=%1, LASTCHANGED=current_timestamp where IDNOTETAB=%2")
             .arg(second->idItem())
             .arg(first->Tabs().Get(1)->idItem()));
    AwaitAlert(before);
    EXPECT_EQ(Captions(F), QStringList{QStringLiteral("stay")});
    // The moved page comes after the page the note already had.
    EXPECT_EQ(Captions(G), (QStringList{QStringLiteral("there"), QStringLiteral("move")}));
    EXPECT_EQ(G->StripCount(), 2);
}

TEST_F(OpenEditorsDBTest, anAddedPageAppearsAndAChangedPageOnScreenIsReloaded) {
    TNote* note = PagesNote(QStringLiteral("Live"), {QStringLiteral("old text")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    Settle();
    int before = Alerts.Count;
    // The note has a single page, so the changed page is the one on screen and its text must be
    // loaded again.
    OtherWriterSetsText(note->idItem(), note->Tabs().Get(0)->idItem(), QStringLiteral("new text"));
    AwaitAlert(before);
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral("new text"));

    // The text change has already raised the count, so the second wait needs a new starting value.
    before = Alerts.Count;
    {
        TNoteList list(*DB);
        list.SetDefaultidTree(Tree);
        list.Load(QString::number(note->idItem()));
        TNoteTab* added = list.Get(0)->Tabs().AddNew();
        added->SetText(QStringLiteral("added"));
        added->Store(false);
    }
    AwaitAlert(before);
    EXPECT_EQ(Captions(F), (QStringList{QStringLiteral("new text"), QStringLiteral("added")}));
    EXPECT_EQ(F->StripCount(), 2);
}

TEST_F(OpenEditorsDBTest, theFramesOwnSaveReloadsNothing) {
    TNote* note = PagesNote(QStringLiteral("Own"), {QStringLiteral("mine")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    Settle();
    int loads = 0;
    // Set after the first load, so that load is not counted.
    TRichEditFrame::TestHookTabLoad() = [&] { ++loads; };
    QTextCursor c(F->RichViewEdit->document());
    // A new cursor stands at position 0, so the text goes in front: "more " and "mine" give "more
    // mine".
    c.insertText(QStringLiteral("more "));
    const int before = Alerts.Count;
    F->Store();
    // Waiting for the alert of the frame's own save gives the zero below its meaning: the alert
    // did arrive and still caused no load.
    AwaitAlert(before);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(F->RichViewEdit->SaveText(), QStringLiteral("more mine"));
}

TEST_F(OpenEditorsDBTest, anEventDuringALoadRunsRightAfterIt) {
    TNote* note = PagesNote(QStringLiteral("During"), {QStringLiteral("one"), QStringLiteral("two")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // No wait follows, as the test calls the refresh itself from inside a load.
    Exec(QStringLiteral("update NOTETABS set STATUS=1 where IDNOTETAB=%1").arg(note->Tabs().Get(0)->idItem()));
    bool pendingDuringLoad = false;
    TRichEditFrame::TestHookTabLoad() = [&] {
        TRichEditFrame::TestHookTabLoad() = nullptr;
        // While a page is loading, this call only marks the refresh as pending; changing the pages
        // now would disturb the load in progress.
        RefreshOpenEditors();
        pendingDuringLoad = OpenEditors::RefreshPending;
        EXPECT_TRUE(AnyEditorLoading());
    };
    // Starts the load that runs the hook. By the time it returns, the pending refresh has run too,
    // so the flag is down and the deleted page is gone.
    F->TabsTCChange();
    EXPECT_TRUE(pendingDuringLoad);
    EXPECT_FALSE(OpenEditors::RefreshPending);
    EXPECT_EQ(Captions(F), QStringList{QStringLiteral("two")});
}

TEST_F(OpenEditorsDBTest, aLockedProgramDropsAPendingRefresh) {
    TNote* note = PagesNote(QStringLiteral("Locked"), {QStringLiteral("one"), QStringLiteral("two")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    Exec(QStringLiteral("update NOTETABS set STATUS=1 where IDNOTETAB=%1").arg(note->Tabs().Get(0)->idItem()));
    Program->SetLocked(true);
    // Raised by hand, in place of an event that arrived during a load.
    OpenEditors::RefreshPending = true;
    RunPendingRefresh();
    Program->SetLocked(false);
    EXPECT_FALSE(OpenEditors::RefreshPending);
    // The database already has one page left, so a count of 2 shows that the request was dropped
    // and not carried out.
    EXPECT_EQ(F->PageCount(), 2);
    // The same refresh works once unlocked, which proves that the lock, and not a missing change,
    // kept the page there.
    RefreshOpenEditors();
    EXPECT_EQ(F->PageCount(), 1);
}

TEST_F(OpenEditorsDBTest, aFilteredFrameDoesNotShowANewPageWithoutTheSearchTerms) {
    TNote* note = PagesNote(QStringLiteral("Filtered"), {QStringLiteral("apple pie")});
    TRichEditFrame* F = NewFrame();
    TRichEditFrame* G = NewFrame();
    // The filter is set up before the load, so it is in force from the first page list on. G gets
    // no filter and serves as the comparison.
    F->FHideTabs = true;
    F->SetTextToFind(QStringLiteral("apple"));
    F->Load(note);
    G->Load(note);
    {
        TNoteList list(*DB);
        list.SetDefaultidTree(Tree);
        list.Load(QString::number(note->idItem()));
        TNoteTab* added = list.Get(0)->Tabs().AddNew();
        added->SetText(QStringLiteral("banana"));
        added->Store(false);
    }
    RefreshOpenEditors();
    EXPECT_EQ(Captions(F), QStringList{QStringLiteral("apple pie")});
    // Seeing "banana" here proves that the page was stored and the refresh ran, so its absence
    // from F is due to the filter.
    EXPECT_EQ(Captions(G), (QStringList{QStringLiteral("apple pie"), QStringLiteral("banana")}));
}

} // namespace
