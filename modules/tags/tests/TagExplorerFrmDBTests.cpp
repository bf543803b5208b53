// The tag explorer over a real database: what it lists, the tag counts and
// filters, one row per event series, a load restarted by typing, deleting
// items and tags, its bounds, and the database closing while a load lets
// events run.

#include "core/db/WriteTransaction.h"
#include "ui/foundation/TreeNodes.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Tags.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/TagExplorerFrm.h"
#include "modules/tags/TagPropDlg.h"
#include "modules/tags/tests/LinksTestMail.h"
#include "modules/tags/tests/TagsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "testing/ReportShellFake.h"
#include <memory>
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fixture that makes the explorer's delayed work happen on demand. Open and Select stop the update
// timer and run the load themselves, so the rows are complete when they return and no later reload
// disturbs the checks. The other helpers read the form's rows, tag tree and counts in forms that
// are easy to compare. Form and settings are shared state, so SetUp and TearDown put them back for
// each test.
class TagExplorerDBTest : public vexatagstest::TagsDBTest {
protected:
    void SetUp() override {
        TagsDBTest::SetUp();
        SetLangTexts({{8840, QStringLiteral("Nothing for %s")}, {3273, QStringLiteral("No tags")}});
        // -2 sorts by count, highest first, with equal counts by name. The sort test below changes
        // it, so each test starts from it again.
        Settings::TagExplorer::SortBy.Set(-2);
        Settings::TagExplorer::TagsWidth.Set(-1);
        Settings::TagExplorer::CountWidth.Set(-1);
        // At 0 even a very short load lets events run in between. The tests that type or close the
        // database during a load depend on this, since their timers must fire inside LoadItems.
        TTagExplorerForm::PumpIntervalMs = 0;
    }
    void TearDown() override {
        // The form works on the fixture's database, so it goes before the base class tears down.
        // Deleting is harmless when no explorer is open, because TagExplorer then returns nullptr.
        delete TagExplorer();
        // A static member, so the value 0 would otherwise carry over into later tests.
        TTagExplorerForm::PumpIntervalMs = 500;
        TagsDBTest::TearDown();
    }
    // Opens the explorer and runs its first full reload at once.
    TTagExplorerForm* Open(const QString& Tags = QString(), const QString& Tag = QString(), TVexaItem* Item = nullptr) {
        ShowTagExplorer(Tags, Tag, Item);
        TTagExplorerForm* F = TagExplorer();
        EXPECT_NE(F, nullptr);
        // Stopped before the reload is called by hand; a timer left running would reload again at
        // an unknown moment.
        F->UpdateTimer->stop();
        // The activation's reload is run here, not by the timer.
        F->FActivated = true;
        F->UpdateTimerTag = 1;
        F->UpdateTimerTimer();
        return F;
    }
    // Sorted, so the checks do not depend on the order of the rows. Duplicates are kept, which is
    // how a test would notice an item listed twice.
    static QStringList Titles(TTagExplorerForm* F) {
        QStringList R;
        for (TVexaItem* I : F->Rows())
            R << I->Subject();
        R.sort();
        return R;
    }
    // Keeps the order of the tree, which the sort test compares; the filter tests sort their own
    // copy. Tags hidden by a filter are left out.
    static QStringList ShownTags(TTagExplorerForm* F) {
        QStringList R;
        for (int i = 0; i < F->TagsVT->topLevelItemCount(); ++i)
            if (!F->TagsVT->topLevelItem(i)->isHidden()) R << F->TagOf(F->TagsVT->topLevelItem(i));
        return R;
    }
    // Reads the form's tag data, not the tree, so filters have no influence. -1 means the tag is
    // not listed, as opposed to listed with 0 items.
    static int CountOf(TTagExplorerForm* F, const QString& Tag) {
        for (const auto& T : F->FTags)
            if (T.Name == Tag) return T.Count;
        return -1;
    }
    // Replaces the selection and loads once. The names must be in the tree, since TagNode returns
    // nullptr for others.
    void Select(TTagExplorerForm* F, const QStringList& Tags) {
        F->TagsVT->clearSelection();
        for (const QString& T : Tags)
            F->TagNode(T)->setSelected(true);
        // Changing the selection may have started the timer; stopping it leaves the direct call as
        // the one load.
        F->UpdateTimer->stop();
        F->LoadItems(true, true, false);
    }
    qint64 NewNote(const QString& Title, const QString& Tags) {
        TNoteList List(*Main);
        TNote* N = List.AddNew();
        N->SetTitle(Title);
        N->SetTags(Tags);
        List.Store(false);
        return N->idItem();
    }
};

TEST_F(TagExplorerDBTest, withNothingSelectedEveryTaggedItemIsListed) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("red"));
    NewContact(QStringLiteral("Bob"), QString());
    NewNote(QStringLiteral("Plan"), QStringLiteral("blue,red"));
    TTagExplorerForm* F = Open();
    // Bob carries no tag and is left out. Ann and Plan both have red, hence the count of 2 below,
    // and only Plan has blue.
    EXPECT_EQ(Titles(F), (QStringList{QStringLiteral("Ann"), QStringLiteral("Plan")}));
    EXPECT_EQ(CountOf(F, QStringLiteral("red")), 2);
    EXPECT_EQ(CountOf(F, QStringLiteral("blue")), 1);
    Select(F, {QStringLiteral("blue")});
    EXPECT_EQ(Titles(F), QStringList{QStringLiteral("Plan")});
    // Selected tags add up: blue gives Plan, red gives Ann and Plan. Plan matches twice but must
    // appear in one row.
    Select(F, {QStringLiteral("blue"), QStringLiteral("red")});
    EXPECT_EQ(Titles(F), (QStringList{QStringLiteral("Ann"), QStringLiteral("Plan")})) << "each item once";
    // Finds the entry by its module number, so the test does not rely on the order of the box.
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(3));
    F->LoadItems(true, true, false);
    EXPECT_EQ(Titles(F), QStringList{QStringLiteral("Plan")}) << "the notes module only";
}

TEST_F(TagExplorerDBTest, tagsOnlyKnownOrOnlyOnTheOpeningItemCountZero) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("used"));
    TagNames.Add(QStringLiteral("known"));
    // The three tags come from three places: "used" from a stored contact, "known" from TagNames
    // and "fresh" only from the text passed on opening. Just the first has an item to count.
    TTagExplorerForm* F = Open(QStringLiteral("used,fresh"), QStringLiteral("fresh"));
    EXPECT_EQ(CountOf(F, QStringLiteral("used")), 1);
    EXPECT_EQ(CountOf(F, QStringLiteral("known")), 0);
    EXPECT_EQ(CountOf(F, QStringLiteral("fresh")), 0);
    EXPECT_EQ(F->SelectedTags(), QStringList{QStringLiteral("fresh")}) << "the opening tag is selected";
    EXPECT_FALSE(TagNames.Contains(QStringLiteral("fresh"))) << "the opening item's tags stay its own";
    EXPECT_EQ(ShownTags(F).front(), QStringLiteral("used")) << "most used first";
}

TEST_F(TagExplorerDBTest, tagSortAndColumnSettingsOutsideTheirRangesFallBack) {
    NewContact(QStringLiteral("a"), QStringLiteral("many,beta"));
    NewContact(QStringLiteral("b"), QStringLiteral("many,alpha"));
    // The counts are many 2, alpha 1 and beta 1. So -2 gives many first and then the tie by name,
    // 1 sorts by name and -1 by name reversed. In the last row 7 and 5 are out of range and must
    // act like -2 and 0.
    struct TCase {
        int SortBy;
        int TagsPosition;
        QStringList Order;
        int TagColumnAt;
    } Cases[] = {
        {-2, 0, {QStringLiteral("many"), QStringLiteral("alpha"), QStringLiteral("beta")}, 0},
        {1, 1, {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("many")}, 1},
        {-1, 0, {QStringLiteral("many"), QStringLiteral("beta"), QStringLiteral("alpha")}, 0},
        {7, 5, {QStringLiteral("many"), QStringLiteral("alpha"), QStringLiteral("beta")}, 0},
    };
    for (const TCase& C : Cases) {
        Settings::TagExplorer::SortBy.Set(C.SortBy);
        Settings::TagExplorer::TagsPosition.Set(C.TagsPosition);
        // The first round opens the form and later rounds reuse it, so LoadTags has to read the
        // settings anew rather than rely on the values at opening.
        TTagExplorerForm* F = TagExplorer() ? TagExplorer() : Open();
        F->LoadTags();
        EXPECT_EQ(ShownTags(F), C.Order) << C.SortBy;
        // Section 0 is the tag column by its logical number; visualIndex tells where it is shown.
        EXPECT_EQ(F->TagsVT->header()->visualIndex(0), C.TagColumnAt) << C.TagsPosition;
    }
}

TEST_F(TagExplorerDBTest, theNameFilterHidesTagsAndATrailingBlankHidesAll) {
    for (const char* T : {"alpha", "alps", "beta"})
        NewContact(QStringLiteral("c"), QLatin1String(T));
    TTagExplorerForm* F = Open();
    // "AL" shows that case is ignored. The blank in "alp " counts as part of the text, so alpha
    // and alps no longer match, and an empty text brings all three back.
    struct TCase {
        const char* Text;
        QStringList Shown;
    } Cases[] = {
        {"AL", {QStringLiteral("alpha"), QStringLiteral("alps")}},
        {"alp ", {}},
        {"", {QStringLiteral("alpha"), QStringLiteral("alps"), QStringLiteral("beta")}},
    };
    for (const TCase& C : Cases) {
        // No timer or load is run afterwards: the tree must be filtered as soon as the text
        // changes.
        F->TagFilterEd->setText(QLatin1String(C.Text));
        QStringList Shown = ShownTags(F);
        Shown.sort();
        EXPECT_EQ(Shown, C.Shown) << C.Text;
    }
}

TEST_F(TagExplorerDBTest, theColourFilterKeepsAColourStillUsedAndFallsBackOtherwise) {
    NewContact(QStringLiteral("c"), QStringLiteral("red,plain"));
    SetTagColor(*Main, QStringLiteral("red"), RGBColor(255, 0, 0));
    TTagExplorerForm* F = Open();
    // The entries are all tags at 0, tags without colour at 1 and the one colour in use at 2.
    ASSERT_EQ(F->ByColorCB->count(), 3);
    F->ByColorCB->setCurrentIndex(2);
    F->FilterTags();
    EXPECT_EQ(ShownTags(F), QStringList{QStringLiteral("red")});
    F->RebuildColorFilter();
    EXPECT_EQ(F->ByColorCB->currentIndex(), 2) << "still in use";
    // Takes away the last use of the colour at entry 2. Its entry disappears with the rebuild, and
    // the choice goes back to all tags.
    SetTagColor(*Main, QStringLiteral("red"), NoTagColor);
    F->RebuildColorFilter();
    EXPECT_EQ(F->ByColorCB->currentIndex(), 0) << "no longer used";
    F->ByColorCB->setCurrentIndex(1);
    F->FilterTags();
    QStringList Shown = ShownTags(F);
    Shown.sort();
    // Red has lost its colour by now, so it belongs to the tags without one, next to plain.
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("plain"), QStringLiteral("red")}));
    SetTagColor(*Main, QStringLiteral("red"), RGBColor(0, 0, 255));
    F->RebuildColorFilter();
    EXPECT_EQ(F->ByColorCB->currentIndex(), 1) << "the entry for tags without colour stays";
    // FilterTags is not called here after the colour change, yet red is gone from the tree, so the
    // kept entry has been applied again.
    EXPECT_EQ(ShownTags(F), QStringList{QStringLiteral("plain")});
}

TEST_F(TagExplorerDBTest, aSeriesIsListedOnceAsItsEarliestOccurrence) {
    TTaskList Events(*Main);
    TTask* Master = Events.AddNew();
    const TDateTime Day = TDateTime::EncodeDate(2024, 5, 10);
    Master->SetTitle(QStringLiteral("Stand-up"));
    // A TDateTime counts in days, so 10 / 24.0 added to the date is ten o'clock.
    Master->SetStartTime(TDateTime(Day.Value() + 10 / 24.0));
    Master->SetEndTime(TDateTime(Day.Value() + 11 / 24.0));
    Master->Store(false);
    TTaskRepeatInfo& Rule = Master->RepeatInfo();
    Rule.SetStartDate(Day);
    Rule.SetRepeatType(rtDaily);
    Rule.SetOccurCount(10);
    Rule.Store(false);
    // Stored again after its rule; by the check below, ten rows with the master as parent exist
    // from then on.
    Master->Store(false);
    TTask* Single = Events.AddNew();
    Single->SetTitle(QStringLiteral("Lunch"));
    Single->SetStartTime(TDateTime(Day.Value() + 12 / 24.0));
    Single->SetEndTime(TDateTime(Day.Value() + 13 / 24.0));
    Single->SetTags(QStringLiteral("daily"));
    Single->Store(false);
    TWriteTransaction tr(*Main);
    // Tags the series' rows directly in the table, which puts the same tag on every occurrence.
    Main->ExecWriteSQL(1, QStringLiteral("update TASKS set Tags='daily' where idParent=%1").arg(Master->idItem()), true);
    tr.Commit();
    // Ten occurrences plus Lunch. This makes sure the explorer really has a series to reduce, or
    // the two titles below would prove nothing.
    ASSERT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from TASKS where Tags='daily'")), 11);
    TTagExplorerForm* F = Open();
    ASSERT_EQ(Titles(F), (QStringList{QStringLiteral("Lunch"), QStringLiteral("Stand-up")}));
    // The row kept for the series must be the one on 10 May 2024 at ten, not one of the nine later
    // days.
    for (TVexaItem* I : F->Rows())
        if (I->Subject() == QStringLiteral("Stand-up"))
            EXPECT_DOUBLE_EQ(static_cast<TTask*>(I)->StartTime().Value(), Day.Value() + 10 / 24.0);
}

TEST_F(TagExplorerDBTest, typingDuringALoadRestartsItWithTheNewText) {
    for (int i = 0; i < 5; ++i)
        NewContact(QStringLiteral("c%1").arg(i), QStringLiteral("t"));
    NewContact(QStringLiteral("wanted"), QStringLiteral("t"));
    TTagExplorerForm* F = Open();
    ASSERT_EQ(F->Rows().size(), 6u);
    // Together with the flag below this makes the filter text search the items and not the tag
    // names.
    F->SearchInCB->setCurrentIndex(1);
    F->FSearchInItems = true;
    const int Before = F->FFillCount;
    // The text changes while the next fill lets events run.
    QTimer::singleShot(0, F, [F] { F->TagFilterEd->setText(QStringLiteral("WANT")); });
    F->LoadItems(false, false, false);
    // The fill started by LoadItems counts as one and the restart as at least one more.
    EXPECT_GE(F->FFillCount - Before, 2) << "the running fill started over";
    // Rows gathered before the restart must be gone: of the six contacts only the one matching
    // WANT, in whatever case, remains.
    EXPECT_EQ(Titles(F), QStringList{QStringLiteral("wanted")});
    EXPECT_FALSE(F->FLoading);
}

TEST_F(TagExplorerDBTest, deleteSendsItemsToTheTrashOrWithShiftForGood) {
    const qint64 A = NewContact(QStringLiteral("Ann"), QStringLiteral("t"));
    const qint64 B = NewContact(QStringLiteral("Bob"), QStringLiteral("t"));
    TTagExplorerForm* F = Open();
    ASSERT_EQ(F->Rows().size(), 2u);
    TPromptAnswerer Answers;
    // One answer for each of the two deletes, as both ask first.
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDYES);
    // Looked up again before each delete, because removing a row moves the ones after it. Returns
    // -1 for an item that is not listed.
    auto RowOf = [F](qint64 ID) {
        for (size_t i = 0; i < F->Rows().size(); ++i)
            if (F->Rows()[i]->idItem() == ID) return int(i);
        return -1;
    };
    F->ItemsVT->setCurrentIndex(F->ItemsVT->model()->index(RowOf(A), 0));
    F->DeleteMIClick(false);
    // In the trash the row stays in CONTACTS with Status 1; after the delete with true it no
    // longer exists. Both leave the list at once.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select Status from CONTACTS where IDCONTACT=:P0"), A), 1)
        << "in the trash";
    ASSERT_EQ(F->Rows().size(), 1u);
    F->ItemsVT->setCurrentIndex(F->ItemsVT->model()->index(RowOf(B), 0));
    F->DeleteMIClick(true);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from CONTACTS where IDCONTACT=:P0"), B), 0)
        << "gone for good";
    EXPECT_TRUE(F->Rows().empty());
}

TEST_F(TagExplorerDBTest, deletingATagRemovesItFromEveryItemAndTheOpeningItem) {
    const qint64 A = NewContact(QStringLiteral("Ann"), QStringLiteral("gone,kept"));
    NewNote(QStringLiteral("Plan"), QStringLiteral("gone"));
    // A second copy of Ann in memory, standing apart from the rows the explorer loads itself. The
    // delete must change this copy as well as the database, or storing it later could write the
    // old tag back.
    TContactList Own(*Main);
    Own.Load(QString::number(A));
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    TTagExplorerForm* F = Open(QStringLiteral("gone,kept"), QStringLiteral("gone"), Own.Get(0));
    ASSERT_EQ(F->SelectedTags(), QStringList{QStringLiteral("gone")});
    F->TagDeleteMIClick();
    EXPECT_EQ(ContactTags(A), QStringLiteral("kept"));
    // The note had no other tag, so its column ends up empty and no note with tags is left.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTES where Tags<>''")), 0);
    EXPECT_EQ(Own.Get(0)->GetTags(), QStringLiteral("kept"));
    EXPECT_EQ(F->TagNode(QStringLiteral("gone")), nullptr);
}

TEST_F(TagExplorerDBTest, renamingATagReachesTheOpeningItemAndSelectsTheNewName) {
    const qint64 A = NewContact(QStringLiteral("Ann"), QStringLiteral("old,other"));
    TContactList Own(*Main);
    Own.Load(QString::number(A));
    TTagExplorerForm* F = Open(QStringLiteral("old,other"), QStringLiteral("old"), Own.Get(0));
    // Armed before TagPropMIClick, which does not return until the properties dialog is closed.
    auto Handled = vexauitest::Once<TTagPropDialog>([](TTagPropDialog* D) {
        D->TagEd->setText(QStringLiteral("new"));
        D->OKBtn->click();
    });
    F->TagPropMIClick();
    EXPECT_TRUE(*Handled);
    // The new name takes the place of the old one, so the order stays: old,other becomes
    // new,other.
    EXPECT_EQ(ContactTags(A), QStringLiteral("new,other"));
    EXPECT_EQ(Own.Get(0)->GetTags(), QStringLiteral("new, other"));
    // The form keeps its own text of the opening item's tags, joined with a bare comma, and the
    // rename has to reach it too.
    EXPECT_EQ(F->FCurrentItemTags, QStringLiteral("new,other"));
    EXPECT_EQ(F->SelectedTags(), QStringList{QStringLiteral("new")});
    EXPECT_EQ(F->TagNode(QStringLiteral("old")), nullptr);
}

TEST_F(TagExplorerDBTest, boundsAreNotStoredWhileTheWindowIsLargerThanTheScreen) {
    TTagExplorerForm* F = Open();
    const QRect Screen = F->screen()->geometry();
    F->setGeometry(10, 20, 800, 500);
    // Compared with the geometry the window really got, since the window system may adjust the
    // requested one.
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("TagExplorer")), F->geometry());
    const QRect Kept = F->geometry();
    // Fifty pixels too large both ways; the setting must still hold the earlier bounds.
    F->resize(Screen.width() + 50, Screen.height() + 50);
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("TagExplorer")), Kept);
}

TEST_F(TagExplorerDBTest, aDatabaseClosingDuringALoadReleasesTheWindowAfterThePump) {
    for (int i = 0; i < 3; ++i)
        NewContact(QStringLiteral("c%1").arg(i), QStringLiteral("t"));
    TTagExplorerForm* F = Open();
    // Becomes null when the form is deleted, which the plain pointer F cannot show.
    QPointer<TTagExplorerForm> Watch(F);
    // Runs from within LoadItems, when the load lets events through.
    QTimer::singleShot(0, F, [] { TTagExplorerForm::DatabaseBeforeClose(); });
    F->LoadItems(true, false, false);
    // LoadItems is still on the stack when the database closes. Deleting the form there would
    // return into a destroyed object, so it is hidden and given up first and deleted later.
    ASSERT_FALSE(Watch.isNull()) << "still alive while its loop returns";
    EXPECT_EQ(TagExplorer(), nullptr) << "forgotten at once";
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(F->FLoading);
    EXPECT_TRUE(vexauitest::SpinUntil([&] {
        // Asks for deferred deletions by name, because Qt does not carry them out in just any
        // nested event processing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Watch.isNull();
    }));
    // A new request makes a new window.
    TTagExplorerForm* Again = Open();
    EXPECT_NE(Again, nullptr);
    EXPECT_EQ(Again->Rows().size(), 3u);
}

TEST_F(TagExplorerDBTest, printingIsOfferedWithAReportEntryAndPrintsTheListedRows) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("red"));
    NewNote(QStringLiteral("Plan"), QStringLiteral("red"));
    TTagExplorerForm* F = Open();
    EXPECT_FALSE(F->PrintMI->isVisible()) << "hidden without the reports part";
    // The explorer is opened a second time with the report shell in place, as the print entry
    // depends on it.
    delete F;

    std::vector<QStringList> Printed;
    auto Reports = std::make_unique<vexatest::TReportShellFake>();
    // Stands in for the printing: it walks the model's rows and asks GetText for each cell,
    // passing the row's index in column 0 and the column as a number.
    Reports->OnTableReport = [&](QTreeView* Tree, const IReportShell::TTableItemGetText& GetText) {
        for (int Row = 0; Row < Tree->model()->rowCount(); ++Row) {
            QStringList Cells;
            for (int Column = 0; Column < Tree->model()->columnCount(); ++Column)
                Cells << GetText(Tree->model()->index(Row, 0), Column);
            Printed.push_back(Cells);
        }
    };
    // Puts kind and index into the file name, so a printed cell shows which image was asked for.
    Reports->OnReportImageFile = [](int Kind, int Index, qint32) {
        return QStringLiteral("img%1_%2").arg(Kind).arg(Index);
    };
    F = Open();
    EXPECT_TRUE(F->PrintMI->isVisible());
    F->PrintMIClick();
    Reports.reset();
    ASSERT_EQ(Printed.size(), F->Rows().size());
    const auto& Fields = F->FAllItemsView->Fields();
    // Columns are found by field number, as their positions are not fixed; a missing field gives a
    // negative index, which the checks below catch.
    const qsizetype Kind = Fields.IndexOfField(1001), Title = Fields.IndexOfField(1002);
    ASSERT_GE(Kind, 0);
    ASSERT_GE(Title, 0);
    QStringList Titles;
    for (size_t Row = 0; Row < Printed.size(); ++Row) {
        Titles << Printed[Row].value(int(Title));
        // Relies on the printout following the order of Rows(), so both can be read with the same
        // row number.
        const TVexaItem& Item = *F->Rows()[Row];
        EXPECT_EQ(Printed[Row].value(int(Kind)),
                  QStringLiteral("img5_%1").arg(GetItemTypeImageIndex(nullptr, Item.idItem())))
            << "the kind column prints the kind's icon";
        // The kind column's cells answer the row's item for the printout's pictures.
        const QAbstractItemModel* M = F->ItemsVT->model();
        // A note tab answers 0 in place of its ID; the other item types answer their own.
        EXPECT_EQ(M->index(int(Row), int(Kind)).data(NodeItemIDRole).toLongLong(),
                  Item.ItemType() == itNoteTab ? 0 : Item.idItem());
        // Only the kind column may answer this role; the title cell must give an invalid value.
        EXPECT_FALSE(M->index(int(Row), int(Title)).data(NodeItemIDRole).isValid());
    }
    Titles.sort();
    EXPECT_EQ(Titles, (QStringList{QStringLiteral("Ann"), QStringLiteral("Plan")}));
}

TEST_F(TagExplorerDBTest, taggedMessagesAreListedAndADeletedMessageTellsTheMailWindowItsFolder) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("t"));
    // The account names folder 12 for deleted mail while the message lies in folder 11, so the
    // check at the end can tell the two apart.
    Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex, DelFolder) values (1, 'Mine', 1, 12)"));
    Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType) "
                        "values (11, 0, 1, 'Inbox', 0, 0)"));
    const qint64 Message = NewItemID(itMessage);
    Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, Tags) "
                        "values (%1, 0, 11, 1, current_timestamp, 'Hello', 't')")
             .arg(Message));
    {
        TTagExplorerForm* F = Open();
        EXPECT_EQ(Titles(F), QStringList{QStringLiteral("Ann")}) << "no message without the mail part";
        delete F;
    }
    // The test keeps its own reference, so Queued can still be read after the loader is unset.
    auto Mail = std::make_shared<LinksTestMailPart>();
    SetMailMessageLoader(Mail);
    TTagExplorerForm* F = Open();
    ASSERT_EQ(Titles(F), (QStringList{QStringLiteral("Ann"), QStringLiteral("Hello")}));
    // The order of contact and message is not assumed; the message's row is found by its ID.
    int Row = -1;
    for (size_t i = 0; i < F->Rows().size(); ++i)
        if (F->Rows()[i]->idItem() == Message) Row = int(i);
    ASSERT_GE(Row, 0);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    F->ItemsVT->setCurrentIndex(F->ItemsVT->model()->index(Row, 0));
    F->DeleteMIClick(true);
    SetMailMessageLoader(nullptr);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), Message), 0);
    // Exactly one notice is queued, and it names the folder the message was in.
    EXPECT_EQ(Mail->Queued, QStringList{QStringLiteral("folder 11")});
    EXPECT_EQ(Titles(F), QStringList{QStringLiteral("Ann")});
}

TEST_F(TagExplorerDBTest, itemCellsDrawTheImageAtItsPlaceAndTheTitleIndented) {
    TImageList Table(nullptr, QStringLiteral("TableIL"), 16, 16);
    // All images are plain red, so the test need not know which index the contact's kind uses, as
    // long as it is below 120.
    for (int i = 0; i < 120; ++i) {
        QImage Image(16, 16, QImage::Format_ARGB32);
        Image.fill(Qt::red);
        Table.Add(Image);
    }
    SetMainImageList(TMainImageList::TableIL, &Table);
    NewContact(QStringLiteral("WWWW"), QStringLiteral("t"));
    TTagExplorerForm* F = Open();
    ASSERT_EQ(F->Rows().size(), 1u);
    const auto& Fields = F->FAllItemsView->Fields();
    const int Kind = int(Fields.IndexOfField(1001)), Title = int(Fields.IndexOfField(1002));
    ASSERT_GE(Kind, 0);
    ASSERT_GE(Title, 0);
    QAbstractItemDelegate* Delegate = F->ItemsVT->itemDelegate();
    QStyleOptionViewItem Option;
    Option.initFrom(F->ItemsVT);
    Option.widget = F->ItemsVT;
    // A selected or focused cell could be drawn in other colours and upset the pixel checks.
    Option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    Option.rect = QRect(0, 0, 120, 22);
    Option.palette.setColor(QPalette::Base, Qt::white);
    Option.palette.setColor(QPalette::Text, Qt::black);
    // Paints one cell of row 0 on a white canvas as large as the cell. The painter is ended before
    // the image is returned, since it must not be in use any more.
    const auto Render = [&](int Column) {
        QImage Canvas(120, 22, QImage::Format_ARGB32);
        Canvas.fill(Qt::white);
        QPainter P(&Canvas);
        Delegate->paint(&P, Option, F->ItemsVT->model()->index(0, Column));
        P.end();
        return Canvas;
    };
    const QImage Image = Render(Kind);
    // A 16 pixel image placed at (4, 2) covers x 4 to 19 and y 2 to 17. Both corners are tested,
    // then the pixels just left of it and just above it.
    EXPECT_EQ(Image.pixelColor(4, 2), QColor(Qt::red)) << "the kind's image at (left + 4, top + 2)";
    EXPECT_EQ(Image.pixelColor(19, 17), QColor(Qt::red));
    EXPECT_NE(Image.pixelColor(3, 2), QColor(Qt::red));
    EXPECT_NE(Image.pixelColor(4, 1), QColor(Qt::red));
    const QImage Text = Render(Title);
    // Goes through the columns from the left until one has a dark pixel; pale edge smoothing does
    // not count. If nothing was drawn, Left stays -1 and the check fails.
    int Left = -1;
    for (int x = 0; x < Text.width() && Left < 0; ++x)
        for (int y = 0; y < Text.height(); ++y)
            if (Text.pixelColor(x, y).lightness() < 128) {
                Left = x;
                break;
            }
    // At least 21, not exactly, because a letter may start a little after its drawing position.
    EXPECT_GE(Left, 21) << "the title 3 + 18 pixels in";
    // The image's left edge of 4 plus its width of 16.
    EXPECT_EQ(Delegate->sizeHint(Option, F->ItemsVT->model()->index(0, Kind)).width(), 20);
    // The hint is the text width plus 6; the 18 pixel indent is not part of it.
    EXPECT_EQ(Delegate->sizeHint(Option, F->ItemsVT->model()->index(0, Title)).width(),
              Option.fontMetrics.horizontalAdvance(QStringLiteral("WWWW")) + 6);
    // The main list was set to the address of a local, so it is unset before Table is destroyed.
    SetMainImageList(TMainImageList::TableIL, nullptr);
}

} // namespace
