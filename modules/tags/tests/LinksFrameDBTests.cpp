// The links panel over a real database on offscreen widgets: an empty and
// an unsaved item, linking and removing links by the exact item (a link to
// 12 is not one to 123), events without a series kept apart, hidden
// completed counts, the quick mail count, superseded mail searches, and
// deleting mail through a recording mail part.

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/MailSeam.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/View.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "modules/tags/LinksFrame.h"
#include "modules/tags/MailSearch.h"
#include "modules/tags/tests/LinksTestMail.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QAction>
#include <QMenu>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include "core/utils/UserPrompts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test starts with one note folder, whose id is in Tree, and ends with the static hooks and
// globals put back. The list objects of a test stand for the items as the program holds them,
// while the frame under test and the SQL checks show what reached the panel and the tables.
class LinksFrameDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
    }
    void TearDown() override {
        // These settings outlive a single frame, so they would leak into the next test. The pick
        // hook also captures locals of its test by reference and must not be called once they are
        // gone.
        TLinksFrame::FPickLinks = {};
        TLinksFrame::FillRefreshMs = 500;
        // Without this, later tests would still send their mail actions to the recording part that
        // the mail test installs.
        SetMailMessageLoader(nullptr);
        FormsDBTest::TearDown();
    }
    // With ID 0 the contact keeps the id it got from the list. Any other ID is set before Store,
    // so the row is written under it; the tests about 12 and 123 depend on that.
    TContact* NewContact(TContactList& List, const QString& Name, qint64 ID = 0) {
        TContact* c = List.AddNew();
        if (ID) c->SetidItem(ID);
        c->SetFieldByID(1, Name);
        c->Store(false);
        return c;
    }
    // The links are added before the one Store, so the note and its relations are written
    // together. The targets must already have their final ids, because GetLink is read here.
    TNote* NewNote(TNoteList& List, const QString& Title, const std::vector<TVexaItem*>& Links = {}) {
        TNote* n = List.AddNew();
        n->SetidTree(Tree);
        n->SetTitle(Title);
        for (TVexaItem* target : Links) n->GetNonTextLinks().AddNew()->SetLink(target->GetLink());
        n->Store(false);
        return n;
    }
    // Reads the note through a fresh list, so the answer comes from the database and not from the
    // note object the test holds. An unknown note gives an empty list. Sorting makes comparisons
    // independent of link order: links to 123 and then 12 come back as 12, 123.
    static QList<qint64> LinkedIDs(TDB& DB, qint64 Note) {
        TNoteList again(DB);
        again.Load(QString::number(Note));
        QList<qint64> ids;
        if (again.Count() == 0) return ids;
        TLinkList& links = again.Get(0)->GetNonTextLinks();
        links.Load();
        for (qsizetype i = 0; i < links.Count(); ++i) ids << GetItemLinkID(links.Get(i)->Link());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static void Select(TLinksFrame& Frame, qint64 ID) {
        const QModelIndex index = Frame.Model()->IndexOfItem(ID);
        // A missing row fails the test but leaves only this helper; the calling test runs on with
        // the selection it had before.
        ASSERT_TRUE(index.isValid()) << ID;
        // Sets the current index and selects the whole row in place of any earlier selection, so
        // commands that go by either one act on this item.
        Frame.ItemsVT->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Id of the note folder that SetUp inserts and NewNote files its notes under.
    qint32 Tree = 0;
    // Answers the message boxes: a question not scripted takes Yes.
    TPromptAnswerer Prompts;
};

TEST_F(LinksFrameDBTest, noItemAndAnUnsavedItem) {
    QStringList events;
    // Reset here and again at the end, so that usage recorded by other tests cannot decide whether
    // the event shows up.
    ResetAnaliticsForTesting();
    SetAnaliticsSink([&events](const QString& Name, const QString&, const QString&) { events << Name; });
    Settings::Options::StoreStatistics.Set(true);
    TLinksFrame frame(nullptr, Main.get());
    frame.Load(nullptr, QString(), true, true, llShow);
    EXPECT_EQ(frame.Count(), 0);
    // No item means no relations, so the usage event must not come yet. It is expected only after
    // the second Load, which finds one relation.
    EXPECT_FALSE(events.contains(QStringLiteral("RelatedItems")));
    EXPECT_FALSE(frame.AddBtn->isEnabled());
    EXPECT_EQ(frame.Model()->RowCount(), 0);

    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    // Bob is stored but linked to nothing. The count of 1 below therefore shows that the panel
    // lists relations and not every contact.
    NewContact(contacts, QStringLiteral("Bob"));
    TNoteList notes(*Main);
    TNote* draft = notes.AddNew(); // never stored
    draft->SetidTree(Tree);
    // This link exists only in memory, since the draft has no stored row. The panel can find Ann
    // only by reading the links of the object it was given.
    draft->GetNonTextLinks().AddNew()->SetLink(ann->GetLink());
    frame.Load(draft, QString(), false, true, llShow);
    EXPECT_TRUE(frame.AddBtn->isEnabled());
    EXPECT_EQ(frame.Count(), 1);
    // The kinds used with CountOf and SelectTab follow from the tests here: 0 is all items, 1
    // events, 2 to-dos, 3 notes, 4 contacts, 5 mail and 7 the trash.
    EXPECT_EQ(frame.CountOf(4), 1);
    ASSERT_EQ(frame.Model()->RowCount(), 1);
    EXPECT_TRUE(frame.Model()->IndexOfItem(ann->idItem()).isValid());
    SetAnaliticsSink({});
    Settings::Options::StoreStatistics.Reset();
    ResetAnaliticsForTesting();
    EXPECT_TRUE(events.contains(QStringLiteral("RelatedItems"))) << "the usage event once there are relations";
}

TEST_F(LinksFrameDBTest, linksAreAddedAndRemovedByTheExactItem) {
    // Kind 0 identifiers: contact 12's decimal id is part of contact 123's.
    struct Case {
        // With 123 linked and 12 picked, a plain text search would find "12" inside "123", take it
        // for already linked and add nothing; on removal it could take 123 away as well. The
        // second pair runs the same steps with the shorter id as the one that must survive.
        qint64 Existing, Picked;
    } cases[] = {{123, 12}, {12, 123}};
    for (const Case& c : cases) {
        // Both rounds use the ids 12 and 123, so links left by the first round's note would point
        // at the second round's contacts.
        Exec(QStringLiteral("delete from Links"));
        TContactList contacts(*Main);
        TContact* existing = NewContact(contacts, QStringLiteral("Existing"), c.Existing);
        TContact* picked = NewContact(contacts, QStringLiteral("Picked"), c.Picked);
        TNoteList notes(*Main);
        TNote* note = NewNote(notes, QStringLiteral("Plan"), {existing});

        TLinksFrame frame(nullptr, Main.get());
        frame.Load(note, QString(), true, true, llShow);
        ASSERT_EQ(frame.Model()->RowCount(), 1);
        const QString pickedLink = picked->GetLink();
        // Takes the place of the pick dialog: it hands back a caption and the link of the picked
        // contact, and returns true as if the user had accepted.
        TLinksFrame::FPickLinks = [&](QWidget*, int, QString& Names, QString& Links) {
            Names = QStringLiteral("Picked");
            Links = pickedLink;
            return true;
        };
        frame.LinkItems();
        // The stored links and the visible rows are checked separately: the first shows that the
        // note was saved, the second that the list was refreshed without another Load.
        EXPECT_EQ(LinkedIDs(*Main, note->idItem()), (QList<qint64>{12, 123})) << "picked " << c.Picked;
        EXPECT_EQ(frame.Model()->RowCount(), 2);
        frame.LinkItems(); // a second time: already linked, nothing added
        EXPECT_EQ(LinkedIDs(*Main, note->idItem()).size(), 2);

        Select(frame, c.Picked);
        // The popup handler sets which entries are visible for the current selection, so it has to
        // run after Select and before the entry is looked at.
        frame.ResultsPMPopup();
        EXPECT_TRUE(frame.DeleteLinkMI->isVisible());
        frame.RemoveLinks();
        EXPECT_EQ(LinkedIDs(*Main, note->idItem()), QList<qint64>{c.Existing}) << "picked " << c.Picked;
        EXPECT_TRUE(frame.Model()->IndexOfItem(c.Existing).isValid());
        EXPECT_FALSE(frame.Model()->IndexOfItem(c.Picked).isValid());
        // Frees the ids 12 and 123 for the next round, which stores new contacts under them.
        contacts.DeleteItem(existing->idItem(), false, false);
        contacts.DeleteItem(picked->idItem(), false, false);
    }
}

TEST_F(LinksFrameDBTest, aBackLinkIsRemovedFromTheOtherItem) {
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    TNoteList notes(*Main);
    TNote* note = NewNote(notes, QStringLiteral("About Ann"), {ann});
    TLinksFrame frame(nullptr, Main.get());
    // Ann is the loaded item, but the link is stored with the note. Removing it must therefore
    // change the note, which is why the check afterwards reads the note's links.
    frame.Load(ann, QString(), true, true, llShow);
    ASSERT_TRUE(frame.IsBackLink(note->idItem()));
    EXPECT_FALSE(frame.IsOwnLink(note->idItem()));
    Select(frame, note->idItem());
    frame.ResultsPMPopup();
    EXPECT_TRUE(frame.DeleteLinkMI->isVisible());
    frame.RemoveLinks();
    EXPECT_TRUE(LinkedIDs(*Main, note->idItem()).isEmpty());
    EXPECT_EQ(frame.Count(), 0);
}

TEST_F(LinksFrameDBTest, aRelationOnlyThroughATextOffersNoRemoveLink) {
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    TNoteList notes(*Main);
    TNote* note = NewNote(notes, QStringLiteral("Mentions Ann"));
    // Such a link is not among the note's non-text links, so the note shows up as related while
    // IsBackLink stays false. Removing the relation would mean editing the text.
    note->AddLink(ann->GetLink()); // a link in the note's text
    note->SetTitle(QStringLiteral("Mentions Ann again"));
    note->Store(false);
    TLinksFrame frame(nullptr, Main.get());
    frame.Load(ann, QString(), true, true, llShow);
    ASSERT_TRUE(frame.Model()->IndexOfItem(note->idItem()).isValid()) << "related through its text";
    EXPECT_FALSE(frame.IsBackLink(note->idItem()));
    Select(frame, note->idItem());
    frame.ResultsPMPopup();
    EXPECT_FALSE(frame.DeleteLinkMI->isVisible());
    // Called directly although its menu entry is hidden, to show that the method itself also
    // leaves a text relation alone.
    frame.RemoveLinks();
    EXPECT_TRUE(frame.Model()->IndexOfItem(note->idItem()).isValid()) << "nothing was removed";
}

TEST_F(LinksFrameDBTest, eventsWithoutASeriesAreNotGroupedAndHiddenCompletedLowerTheirTabCount) {
    TTaskList events(*Main);
    std::vector<TVexaItem*> targets;
    for (int i = 0; i < 3; ++i) {
        TTask* e = events.AddNew();
        e->SetTitle(QStringLiteral("Meeting %1").arg(i));
        // One unit of TDateTime is a day, so the three events fall on consecutive days.
        e->SetStartTime(TDateTime(46000 + i));
        e->Store(false);
        targets.push_back(e);
    }
    TToDoList todos(*Main);
    for (int i = 0; i < 2; ++i) {
        TToDo* t = todos.AddNew();
        t->SetTitle(QStringLiteral("Task %1").arg(i));
        // Only the first of the two to-dos is completed, so hiding completed ones takes the tab
        // from 2 to 1.
        if (i == 0) t->SetCompletion(100);
        t->Store(false);
        targets.push_back(t);
    }
    TNoteList notes(*Main);
    TNote* note = NewNote(notes, QStringLiteral("Hub"), targets);
    TLinksFrame frame(nullptr, Main.get());
    frame.Load(note, QString(), true, true, llShow);
    // Three events and two to-dos make five top rows. If events were grouped by their common lack
    // of a series, they would share one top row and the count would be 3.
    EXPECT_EQ(frame.Model()->TopCount(), 5);
    EXPECT_EQ(frame.Model()->RowCount(), 5) << "no event hangs under another";
    EXPECT_EQ(frame.CountOf(1), 3);

    frame.SelectTab(2);
    EXPECT_EQ(frame.Model()->RowCount(), 2);
    // The number in brackets has to follow the rows shown, so caption and row count are checked
    // together before and after the switch.
    EXPECT_TRUE(frame.TabCaption(2).endsWith(QStringLiteral("(2)")));
    frame.ToggleHideCompleted();
    EXPECT_EQ(frame.Model()->RowCount(), 1);
    EXPECT_TRUE(frame.TabCaption(2).endsWith(QStringLiteral("(1)")));
    frame.SelectTab(0);
    EXPECT_EQ(frame.Model()->RowCount(), 5) << "the all-items tab keeps them";
    frame.ToggleHideCompleted(); // off again for the next tests' settings
}

TEST_F(LinksFrameDBTest, theTrashTabListsTrashedRelationsAndShiftDeletesForGood) {
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    TContact* bob = NewContact(contacts, QStringLiteral("Bob"));
    TContact* cid = NewContact(contacts, QStringLiteral("Cid"));
    // The ids are kept apart from the objects because the checks after the deletions look the
    // items up by id alone.
    const qint64 annID = ann->idItem(), bobID = bob->idItem(), cidID = cid->idItem();
    TNoteList notes(*Main);
    TNote* note = NewNote(notes, QStringLiteral("Hub"), {ann, bob, cid});

    TLinksFrame frame(nullptr, Main.get());
    frame.Load(note, QString(), true, true, llShow);
    ASSERT_EQ(frame.CountOf(4), 3);
    Select(frame, annID);
    // No to the question keeps the item.
    Prompts.AnswerButton(IDNO);
    // The scripted No answers this question. Nothing is scripted for the next one, so the same
    // call further down gets Yes and goes through.
    frame.DeleteItems(false);
    ASSERT_EQ(Prompts.Calls().size(), 1);
    EXPECT_EQ(Prompts.Calls()[0].Flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select Status from CONTACTS where IDCONTACT=:P0"), annID), 0);
    EXPECT_EQ(frame.CountOf(4), 3);
    {
        // The deleted item's row goes by itself; the other rows stay as they were.
        QSignalSpy resets(frame.Model(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(frame.Model(), &QAbstractItemModel::rowsRemoved);
        const QPersistentModelIndex bobRow = frame.Model()->IndexOfItem(bobID);
        frame.DeleteItems(false);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(removed.count(), 1);
        EXPECT_TRUE(bobRow.isValid());
        EXPECT_FALSE(frame.Model()->IndexOfItem(annID).isValid());
    }
    EXPECT_EQ(Prompts.Calls().size(), 2);
    // A trashed contact keeps its row and gets Status 1, where a live one has 0. Deleting with
    // true removes the row itself, so for Bob the rows are counted instead of reading Status.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select Status from CONTACTS where IDCONTACT=:P0"), annID), 1)
        << "in the trash";
    EXPECT_EQ(frame.CountOf(4), 2);
    Select(frame, bobID);
    frame.DeleteItems(true); // Shift: for good
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from CONTACTS where IDCONTACT=:P0"), bobID), 0)
        << "gone for good";

    frame.SelectTab(7);
    // Of the three linked contacts only Ann counts here: Bob's row no longer exists and Cid is
    // still live.
    EXPECT_EQ(frame.CountOf(7), 1);
    EXPECT_TRUE(frame.Model()->IndexOfItem(annID).isValid()) << "the trashed relation";
    EXPECT_FALSE(frame.Model()->IndexOfItem(cidID).isValid());
    // Loading again starts on the first tab.
    frame.Load(note, QString(), true, true, llShow);
    EXPECT_EQ(frame.SelectedKind(), 0);
    EXPECT_TRUE(frame.Model()->IndexOfItem(cidID).isValid());
    EXPECT_FALSE(frame.Model()->IndexOfItem(annID).isValid());
    frame.Done();
}

TEST_F(LinksFrameDBTest, theHeaderMenuAndTheHintWorkOnThePanelsList) {
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    TNoteList notes(*Main);
    TNote* note = NewNote(notes, QStringLiteral("Hub"), {ann});
    TLinksFrame frame(nullptr, Main.get());
    frame.Load(note, QString(), true, true, llShow);
    // Called by hand because no real menu opens in the test; the entries are read only after it
    // has run.
    frame.ResFieldsPMPopup();
    const QList<QAction*> entries = frame.ResFieldsPM->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.last()->text(), GetLangStr(223)) << "the columns dialog closes the menu";
    // The view behind the all-items list holds the fields that the header menu shows. Entry, field
    // and column share one index, which the checks below rely on.
    TView* view = frame.Columns().View(lvkAll);
    ASSERT_NE(view, nullptr);
    int visible = 0;
    for (qsizetype i = 0; i < view->Fields().Count(); ++i) visible += view->Fields().Get(i)->Visible() ? 1 : 0;
    // Two visible fields guarantee that the search for the first one ends and that a column is
    // left after hiding it.
    ASSERT_GE(visible, 2);
    // The first visible field's entry hides its column.
    qsizetype first = 0;
    while (!view->Fields().Get(first)->Visible()) ++first;
    entries.at(first)->trigger();
    EXPECT_TRUE(frame.ItemsVT->isColumnHidden(int(first)));
    EXPECT_FALSE(view->Fields().Get(first)->Visible());
    frame.Done();
}

TEST_F(LinksFrameDBTest, theCreateMenuFollowsTheModuleOrderWithoutNewMessages) {
    TLinksFrame frame(nullptr, Main.get());
    // Runs the popup handler anew on each call, so the menu reflects the module order set just
    // before. Hidden entries are left out, and each remaining one is known by the item type in its
    // data.
    const auto order = [&] {
        frame.CreatePMPopup();
        QList<int> types;
        for (QAction* a : frame.CreatePM->actions())
            if (a->isVisible()) types << a->data().toInt();
        return types;
    };
    DecodeModulesOrder(QStringLiteral("07654321"));
    EXPECT_EQ(order(), (QList<int>{itPassEntry, itContact, itNote, itToDo, itTask}));
    // The module order is global, so going back to the default is both the second case and the
    // cleanup for later tests.
    DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
    EXPECT_EQ(order(), (QList<int>{itTask, itToDo, itNote, itContact, itPassEntry}));
}

TEST_F(LinksFrameDBTest, typingDuringALongFillRestartsItAndTheListMatchesTheLastText) {
    TContactList contacts(*Main);
    std::vector<TVexaItem*> targets;
    for (int i = 0; i < 300; ++i) {
        TContact* c = contacts.AddNew();
        // Only the last of the 300 contacts matches the filter. It is typed in lower case, so the
        // match must also ignore case.
        c->SetFieldByID(1, i == 299 ? QStringLiteral("Wanted") : QStringLiteral("Person %1").arg(i));
        targets.push_back(c);
    }
    contacts.Store(false);
    TNoteList notes(*Main);
    TNote* hub = NewNote(notes, QStringLiteral("Hub"), targets);
    // At 0 a progress step is due at once, so the fill lets events run early even on a fast
    // machine. At 500 ms it might finish before the text ever changed.
    TLinksFrame::FillRefreshMs = 0;
    TLinksFrame frame(nullptr, Main.get());
    // The text changes while the fill lets events run at its first progress step.
    QTimer::singleShot(0, &frame, [&frame] { frame.FindEd->setText(QStringLiteral("wanted")); });
    const int before = frame.FillPasses();
    frame.Load(hub, QString(), true, true, llShow);
    TLinksFrame::FillRefreshMs = 500;
    // One pass is cut short by the typing and at least one more runs with the new text. The
    // difference is taken because only the passes of this Load matter.
    EXPECT_GE(frame.FillPasses() - before, 2) << "the running fill started over";
    ASSERT_EQ(frame.Model()->RowCount(), 1);
    EXPECT_TRUE(frame.Model()->IndexOfItem(targets.back()->idItem()).isValid());
    // Tab counts cover all relations and not just the filtered rows: one row is visible while the
    // contacts tab still counts 300.
    EXPECT_EQ(frame.CountOf(4), 300) << "the filter leaves the counts";
}

TEST_F(LinksFrameDBTest, anOccurrenceWithoutRelationsOfItsOwnShowsItsMastersRelations) {
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));
    TTaskList events(*Main);
    TTask* master = events.AddNew();
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 10);
    master->SetTitle(QStringLiteral("Stand-up"));
    // Times are fractions of a day, so 10 / 24.0 is ten o'clock. The .0 matters: 10 / 24 in
    // integers would be 0 and put the start at midnight.
    master->SetStartTime(TDateTime(day.Value() + 10 / 24.0));
    master->SetEndTime(TDateTime(day.Value() + 11 / 24.0));
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(day);
    rule.SetRepeatType(rtDaily);
    rule.SetOccurCount(5);
    rule.Store(false);
    // The relation goes to the master only, after its repeat rule has been stored, so an
    // occurrence has nothing of its own to show.
    master->GetNonTextLinks().AddNew()->SetLink(ann->GetLink());
    master->Store(false);
    // Takes the latest event of the series by start time. The master is excluded by its id,
    // because it must not pass for an occurrence.
    const qint64 occurrenceID = Main->ReadFieldAsInt64(
        QStringLiteral("select first 1 idTask from TaskEditView where idParent=:P0 and idTask<>:P0 order by StartTime desc"),
        master->idItem());
    ASSERT_NE(occurrenceID, 0);
    TTaskList series(*Main);
    series.Load(QString::number(occurrenceID));
    ASSERT_EQ(series.Count(), 1);
    TVexaItem* occurrence = series.Get(0);
    // The way to the series' relations leads through idParent, so the test first makes sure that
    // the loaded event really points at the master.
    ASSERT_EQ(occurrence->idParent(), master->idItem());

    TLinksFrame frame(nullptr, Main.get());
    frame.Load(occurrence, QString(), true, true, llShow);
    EXPECT_TRUE(frame.Model()->IndexOfItem(ann->idItem()).isValid()) << "the series' relation";
    EXPECT_EQ(frame.CountOf(4), 1);

    // An occurrence with a relation of its own shows only that.
    TContact* bob = NewContact(contacts, QStringLiteral("Bob"));
    // One relation of its own is enough to end the fallback. The two sets are not merged, so Ann
    // disappears as soon as Bob is linked.
    occurrence->GetNonTextLinks().AddNew()->SetLink(bob->GetLink());
    occurrence->Store(false);
    frame.Load(occurrence, QString(), true, true, llShow);
    EXPECT_TRUE(frame.Model()->IndexOfItem(bob->idItem()).isValid());
    EXPECT_FALSE(frame.Model()->IndexOfItem(ann->idItem()).isValid());
}

TEST_F(LinksFrameDBTest, aNarrowPanelShowsTabImagesOnlyAndLanguageChangesReachTheColumns) {
    // Declared before the frame and so destroyed after it, which keeps the images alive for as
    // long as the tabs can draw them.
    TImageList buttons(nullptr, QStringLiteral("ButtonsIL"), 12, 12);
    // Thirty images make sure that the contacts tab's index, 26, exists.
    for (int i = 0; i < 30; ++i) {
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(Qt::red);
        buttons.Add(image);
    }
    SetMainImageList(TMainImageList::ButtonsIL, &buttons);
    // Texts 241 and 8037 are the long and the short caption of the all-items tab: at width 700 it
    // reads "  All items", at 460 "All".
    SetLangTexts({{241, QStringLiteral("All items")}, {8037, QStringLiteral("All")}, {124, QStringLiteral("Contacts")},
                  {1902, QStringLiteral("Title")}});
    TLinksFrame frame(nullptr, Main.get());
    frame.resize(700, 320);
    frame.show();
    frame.Load(nullptr, QString(), true, true, llShow);
    // A tab's position need not equal its kind, so the tab is found by the kind kept in its data.
    // The result is -1 when no tab has that kind.
    const auto tabOf = [&frame](int Kind) {
        for (int i = 0; i < frame.VexaTabControl->count(); ++i)
            if (frame.VexaTabControl->tabData(i).toInt() == Kind) return i;
        return -1;
    };
    const int contactsTab = tabOf(4);
    ASSERT_GE(contactsTab, 0);
    EXPECT_FALSE(frame.TabsShowImagesOnly());
    EXPECT_EQ(frame.VexaTabControl->tabText(tabOf(0)), QStringLiteral("  All items"));
    EXPECT_EQ(frame.VexaTabControl->tabText(contactsTab), QStringLiteral("Contacts"));
    EXPECT_FALSE(frame.VexaTabControl->tabIcon(contactsTab).isNull()) << "button image 26";
    EXPECT_TRUE(frame.VexaTabControl->tabIcon(tabOf(0)).isNull());

    // The resize alone must switch the tabs over; no Load follows. The captions move to tooltips,
    // while the all-items tab, having no image, keeps a short text.
    frame.resize(460, 320);
    EXPECT_TRUE(frame.TabsShowImagesOnly());
    EXPECT_EQ(frame.VexaTabControl->tabText(tabOf(0)), QStringLiteral("All"));
    EXPECT_TRUE(frame.VexaTabControl->tabText(contactsTab).isEmpty());
    EXPECT_EQ(frame.VexaTabControl->tabToolTip(contactsTab), QStringLiteral("Contacts"));
    // TabCaption still gives the words when the tab shows only its image, and adds no bracketed
    // number, as nothing is loaded.
    EXPECT_EQ(frame.TabCaption(4), QStringLiteral("Contacts"));
    // Image width + image margin + 6 along the side.
    EXPECT_EQ(frame.VexaTabControl->tabRect(contactsTab).height(), 12 + 16 + 6);

    int title = -1;
    // The title column is searched by its id, so the check does not depend on the column order.
    for (int c = 0; c < frame.Model()->columnCount(); ++c)
        if (frame.Model()->ColumnID(c) == 1002) title = c;
    ASSERT_GE(title, 0);
    EXPECT_EQ(frame.Model()->headerData(title, Qt::Horizontal).toString(), QStringLiteral("TITLE"));
    SetLangTexts({{241, QStringLiteral("All items")}, {1902, QStringLiteral("Name")}});
    // The headers pick up the new texts through this call, in upper case: "Name" becomes "NAME".
    frame.LanguageChanged();
    EXPECT_EQ(frame.Model()->headerData(title, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    frame.resize(700, 320);
    EXPECT_FALSE(frame.TabsShowImagesOnly());
    // The second set of texts has no entry 124, so the expected caption is asked for and not
    // written out.
    EXPECT_EQ(frame.VexaTabControl->tabText(contactsTab), GetLangStr(124));
    // The main image list was given a pointer to a local object, so it is cleared before that
    // object goes away.
    SetMainImageList(TMainImageList::ButtonsIL, nullptr);
}

// Adds one mail account with two folders: 11, where AddMessage files mail, and 12, the account's
// DelFolder, where deleted mail is expected to go.
class LinksFrameMailDBTest : public LinksFrameDBTest {
protected:
    void SetUp() override {
        LinksFrameDBTest::SetUp();
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values "
                            "(1, 'Mine', 1, 12)"));
        for (int f : {11, 12})
            Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, "
                                "SyncType) values (%1, 0, 1, 'F%1', 0, 0)")
                     .arg(f));
    }
    // Writes two rows per message. The search goes by address, so a message without its
    // MessageEmailView row would not be found.
    qint64 AddMessage(const QString& Email) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject) "
                            "values (%1, 0, 11, 1, current_timestamp, 'Hello')")
                 .arg(id));
        Exec(QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) values (%1, '%2', 0)")
                 .arg(id)
                 .arg(Email));
        return id;
    }
};

TEST_F(LinksFrameMailDBTest, theQuickCountStopsLoadingAboveTheLimit) {
    const QString email = QStringLiteral("busy@example.org");
    // One statement creates 1500 messages with ids following the new one. The system table is
    // joined with itself only to supply enough rows to number.
    Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject) "
                        "select first 1500 %1 + row_number() over (), 0, 11, 1, current_timestamp, 'bulk' "
                        "from rdb$types a cross join rdb$types b")
             .arg(NewItemID(itMessage)));
    // Gives the same address to every message in the table, which at this point holds just the
    // bulk rows.
    Exec(QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) "
                        "select idMessage, '%1', 0 from MessageView")
             .arg(email));
    TContactList contacts(*Main);
    TContact* busy = NewContact(contacts, QStringLiteral("Busy"));
    TNoteList notes(*Main);
    NewNote(notes, QStringLiteral("About"), {busy});

    TLinksFrame frame(nullptr, Main.get());
    frame.Load(busy, email, true, false, llCountQuick);
    // A Count of 0 here means that counting was given up, not that there are no relations.
    // CountExact has to be asked first to tell the two apart.
    EXPECT_FALSE(frame.CountExact());
    EXPECT_EQ(frame.Count(), 0) << "nothing else is loaded";
    // The full count has no such limit and also finds the note that links to the contact, which
    // the quick count left out.
    frame.Load(busy, email, true, false, llCount);
    EXPECT_TRUE(frame.CountExact());
    EXPECT_EQ(frame.CountOf(5), 1500);
    EXPECT_EQ(frame.CountOf(3), 1);
}

TEST_F(LinksFrameMailDBTest, aSupersededSearchIsIgnoredAndMailIsDeletedThroughTheMailPart) {
    // The test keeps its own pointer to the part, so it can read the recorded actions afterwards.
    auto mail = std::make_shared<LinksTestMailPart>();
    SetMailMessageLoader(mail);
    const QString email = QStringLiteral("ann@example.org");
    const qint64 first = AddMessage(email);
    const qint64 second = AddMessage(email);
    TContactList contacts(*Main);
    TContact* ann = NewContact(contacts, QStringLiteral("Ann"));

    TLinksFrame frame(nullptr, Main.get());
    frame.Load(ann, email, true, true, llShow);
    frame.Load(ann, email, true, true, llShow); // supersedes the first search
    ASSERT_NE(frame.MailSearch(), nullptr);
    EXPECT_EQ(frame.MailSearch()->Request(), 2);
    // The first search may already have finished by now, so both 0 and 1 are right.
    EXPECT_LE(frame.ParkedMailSearches(), 1) << "the first search is parked until it has finished";
    // Search results arrive while events are processed, so the test has to let them run before it
    // looks at the messages.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return frame.Messages() && frame.Messages()->Count() >= 2; }));
    // Waits until the old search has ended, so that a late result would have had its chance to add
    // the messages a second time before they are counted.
    vexatest::ProcessUntil([&] { return frame.ParkedMailSearches() == 0; }, 2000);
    EXPECT_EQ(frame.Messages()->Count(), 2) << "each message once: the stale result is not used";
    EXPECT_EQ(frame.CountOf(5), 2);
    EXPECT_TRUE(frame.Model()->IndexOfItem(first).isValid());

    Select(frame, first);
    frame.DeleteItems(false);
    // The entry reads as account 1, the message id, and from folder 11 to 12. The move is queued
    // for the mail part and also made at once in the database row.
    EXPECT_EQ(mail->Queued, QStringList{QStringLiteral("move 1 %1 11>12").arg(first)});
    EXPECT_EQ(Main->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), first),
              12);
    Select(frame, second);
    frame.DeleteItems(true); // Shift: for good
    // Deleting for good queues the flag and removes the row. value(1) gives an empty string if
    // nothing was queued, so the comparison fails without reading past the end.
    EXPECT_EQ(mail->Queued.value(1), QStringLiteral("flag 1 %1 \\Deleted set").arg(second));
    EXPECT_EQ(Main->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), second),
              0);
    EXPECT_EQ(frame.Model()->RowCount(), 0);
}

} // namespace
