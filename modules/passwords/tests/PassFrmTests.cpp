// The passwords window over an embedded database: the first fill through
// the refresh thread, the split modes, the filters as a table, a reload
// that reuses every row, merges of changes made on a second connection,
// the quick-add row, sorting, drops, clicks, the window opened by the main
// window, and the rows a fill has the tree measure and their heights.
#include "modules/passwords/tests/PassFrmFixture.h"
#include "modules/passwords/tests/PassTestSupport.h"

#include "core/db/SQLLog.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Tags.h"
#include "core/utils/FindExpression.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/undo/UndoStack.h"
#include "modules/passwords/PassDetails.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFilters.h"
#include "modules/passwords/PassGroupsTree.h"
#include "core/items/Attachment.h"
#include "core/settings/Modules.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "testing/WaitBounds.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QFontMetrics>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QAction>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QSet>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexapasstest::PassFrmTest;

// The three entries are stored before the window exists, so the refresh that Open waits for is
// what brings them into the list. Open returns once GetEntryCount is 3 and EntriesChanged is down
// again, which means the checks below read a settled list and not one that is still being merged.
TEST_F(PassFrmTest, theFirstShowFillsTheListFromTheRefreshResult) {
    NewEntry(QStringLiteral("Bank"));
    NewEntry(QStringLiteral("Mail"));
    NewEntry(QStringLiteral("Shop"));
    Open(3);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Shop")}));
    // The quick-add placeholder is the first row, never counted.
    EXPECT_TRUE(TPasswordsForm::IsAddNewNode(Model().index(0, 0)));
    // The ids of the shown entries come as one comma-joined string, so three entries give two
    // commas and three parts. Splitting an empty string would still give one part, which is why
    // the expected size is the full count and not just more than zero.
    EXPECT_EQ(Form->GetDisplayed().split(u',').size(), 3);
    // The wording comes from language text 244, which SetUp defines as "Items: %d". With the
    // placeholder in row 0 the model holds four rows here, and the number shown must still be 3.
    EXPECT_EQ(Form->property("StatusText").toString(), QStringLiteral("Items: 3"));
}

// The refresh of the window's entries run to its end without the window
// hearing of it; its result until the window merges.
TVexaItemList* PassFrmTestRefreshed(TPassEntryList& List) {
    ModuleRefresh::StartRefreshThread(List, nullptr);
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    // Result and deleted are filled through references once the refresh is done, and the condition
    // is asked again and again while events run. After 20 seconds without a result the function
    // gives null, so callers must check the pointer before they use it. Fetching the result here
    // does not merge it: that is left to WMSyncFinished.
    if (!vexatest::ProcessUntil([&] { return ModuleRefresh::GetRefreshResult(List, result, deleted); }, 20000))
        return nullptr;
    return result;
}

// The entries' stamps, to see a merge that the window made by itself.
QList<double> PassFrmTestStamps(TPassEntryList& List) {
    // Sorting takes the list's own order out of the comparison, so a mere reordering does not look
    // like a change. An added or deleted entry changes the length of the result, and a stored
    // change shows through its new stamp, so comparing two of these lists covers all three.
    QList<double> stamps;
    for (qsizetype i = 0; i < List.Count(); ++i) stamps.append(List.Get(i)->LastChanged().Value());
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

// A change is heard by the shown window too: its own refresh may replace the
// test's and be merged before the test sees a result. Either way the change
// has reached the listed entries when this returns true.
bool PassFrmTestChangeArrived(TPassEntryList& List) {
    // The stamps must be read before the refresh starts. Read later, they could already hold a
    // merge the window made in between, and the wait below would then have no difference to find.
    const QList<double> before = PassFrmTestStamps(List);
    ModuleRefresh::StartRefreshThread(List, nullptr);
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    // Two outcomes end the wait: a result lies ready and is still to be merged, or the window has
    // merged one and the stamps differ. Callers call WMSyncFinished next, and that has to work
    // after both.
    return vexatest::ProcessUntil(
        [&] { return ModuleRefresh::GetRefreshResult(List, result, deleted) || PassFrmTestStamps(List) != before; },
        20000);
}

// The window is neither shown nor opened through Open here. The test starts the reading and calls
// WMSyncFinished itself, so it can look at the objects the thread read before the merge and
// recognise them by address afterwards.
TEST_F(PassFrmTest, theFirstReadingOfTheEntriesKeepsTheEntriesReadAndLaterOnesMergeIntoTheListed) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("ann"));
    NewEntry(QStringLiteral("Mail"), QStringLiteral("bob"));
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    Form->UpdateData();
    TPassEntryList& entries = Form->FPassView->Entries();
    ASSERT_TRUE(entries.IsEmpty());
    TVexaItemList* read = PassFrmTestRefreshed(entries);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Count(), 2);
    // The addresses are noted before the merge because the result list is the refresh's own and is
    // not to be used once WMSyncFinished has taken it. From here on the set serves for comparing
    // pointers, not for reaching into the result.
    const QSet<TVexaItem*> readItems{read->Get(0), read->Get(1)};
    Form->WMSyncFinished();
    // The entries the thread read are the list's now, not copies of them.
    ASSERT_EQ(entries.Count(), 2);
    for (qsizetype i = 0; i < entries.Count(); ++i) {
        // Entries taken over from the thread's list have to be tied to their new home as well.
        // GetList and DB must name the window's list and its connection, or a later Store or
        // reload of such an entry would work through the list and connection of the finished
        // reading.
        EXPECT_TRUE(readItems.contains(entries.Get(i)));
        EXPECT_EQ(&entries.Get(i)->GetList(), &entries);
        EXPECT_EQ(&entries.Get(i)->DB(), &entries.DB());
    }
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
    // The way goes from the shown row to its entry, to the id, and back to a place in the list.
    // The rows are sorted for display, so a row number cannot be used as an index into Entries.
    const qsizetype bank = entries.IndexOfItem(Model().Node(RowOfTitle(QStringLiteral("Bank"))).Entry->idItem());
    ASSERT_GE(bank, 0);
    EXPECT_EQ(static_cast<TPassEntry*>(entries.Get(bank))->GetFieldByID(802), QStringLiteral("ann"));
    EXPECT_EQ(static_cast<TPassEntry*>(entries.Get(bank))->GetFieldByID(803), QStringLiteral("s3cr3t"));
    EXPECT_FALSE(TPasswordsForm::EntriesChanged);
    // A later refresh copies into the listed entries: they stay the same objects.
    const QSet<TVexaItem*> listed{entries.Get(0), entries.Get(1)};
    // With two entries already listed, the next reading brings back just what is new: Bank and
    // Mail have not changed since, so the result below holds one entry, Shop.
    NewEntry(QStringLiteral("Shop"));
    TVexaItemList* later = PassFrmTestRefreshed(entries);
    ASSERT_TRUE(later);
    ASSERT_EQ(later->Count(), 1);
    // Kept as a bare address for the comparison after the merge. The object must not be read
    // through this pointer once WMSyncFinished has run, as the merge copies from it and does not
    // adopt it.
    TVexaItem* readShop = later->Get(0);
    Form->WMSyncFinished();
    ASSERT_EQ(entries.Count(), 3);
    // Shop must be a new object different from the one the thread read, while Bank and Mail must
    // be the very objects that were listed before. Rows, focus and persistent indexes hold on to
    // these objects, so swapping them on a merge would leave their holders with stale pointers.
    for (qsizetype i = 0; i < entries.Count(); ++i) {
        EXPECT_NE(entries.Get(i), readShop);
        if (static_cast<TPassEntry*>(entries.Get(i))->GetFieldByID(801) != u"Shop")
            EXPECT_TRUE(listed.contains(entries.Get(i)));
    }
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Shop")}));
}

// A merge follows the changed entries row by row, without a fill: a change
// that keeps the place redraws the row, one that moves the entry or a new
// entry puts its row where the order wants it, one the find leaves out takes
// the row away, a deletion drops it. Each case's rows, selection and focus
// against what a full fill shows.
TEST_F(PassFrmTest, aMergeUpdatesOnlyTheRowsOfTheChangedEntries) {
    // The ids are kept because the titles change from case to case: the entry stored as Bank is
    // called Zoo later on, and Shop becomes Cab. An id finds the same entry throughout.
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("ann"));
    const qint64 mail = NewEntry(QStringLiteral("Mail"), QStringLiteral("bob"));
    const qint64 shop = NewEntry(QStringLiteral("Shop"), QStringLiteral("shopper"));
    Open(3);
    TPassEntryList& entries = Form->FPassView->Entries();
    // The change goes through a list of its own, so the window's entry objects keep their old
    // values until a merge brings the new ones. The assertion inside leaves this lambda alone and
    // not the test around it. The lambda has to return nothing for that assertion to compile.
    const auto change = [this](qint64 id, qint32 field, const QString& value) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        static_cast<TPassEntry*>(list.Get(0))->SetFieldByID(field, value);
        list.Get(0)->Store(false);
    };
    // The entry is loaded into the separate list first and then deleted by id, so the window
    // learns of the deletion through the refresh and not through its own objects.
    const auto remove = [this](qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        list.DeleteItems(QString::number(id), false, false);
    };
    Form->SelectRecord(shop, QString());
    ASSERT_TRUE(Form->GetFocusedPassEntry());
    // A merge that sorted the whole model again would send layoutChanged. Together with FillsTotal
    // this tells row-by-row work from the two wholesale ways of reaching the same titles.
    int layouts = 0;
    QObject::connect(&Model(), &QAbstractItemModel::layoutChanged, [&layouts] { ++layouts; });
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        QStringList Titles;
    };
    // The cases build on one another on the same window. After the third, the former Bank is Zoo
    // and sorts last, so the new Art gives Art, Mails, Shop, Zoo. The last case deletes the entry
    // stored as Mail, which has been called Mails since the second. Inserting or reordering a case
    // changes the titles expected by those after it.
    const TCase cases[] = {
        {"a user name", [&] { change(mail, 802, QStringLiteral("carl")); },
         {QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Shop")}},
        {"a title that keeps the place", [&] { change(mail, 801, QStringLiteral("Mails")); },
         {QStringLiteral("Bank"), QStringLiteral("Mails"), QStringLiteral("Shop")}},
        {"a title that moves the entry", [&] { change(bank, 801, QStringLiteral("Zoo")); },
         {QStringLiteral("Mails"), QStringLiteral("Shop"), QStringLiteral("Zoo")}},
        {"a new entry first", [&] { NewEntry(QStringLiteral("Art")); },
         {QStringLiteral("Art"), QStringLiteral("Mails"), QStringLiteral("Shop"), QStringLiteral("Zoo")}},
        {"a new entry in the middle", [&] { NewEntry(QStringLiteral("Pen")); },
         {QStringLiteral("Art"), QStringLiteral("Mails"), QStringLiteral("Pen"), QStringLiteral("Shop"),
          QStringLiteral("Zoo")}},
        {"the focused entry moved", [&] { change(shop, 801, QStringLiteral("Cab")); },
         {QStringLiteral("Art"), QStringLiteral("Cab"), QStringLiteral("Mails"), QStringLiteral("Pen"),
          QStringLiteral("Zoo")}},
        {"a deletion", [&] { remove(mail); },
         {QStringLiteral("Art"), QStringLiteral("Cab"), QStringLiteral("Pen"), QStringLiteral("Zoo")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        ASSERT_TRUE(PassFrmTestChangeArrived(entries));
        // Both counters are read after the change has arrived and right before WMSyncFinished, so
        // the two checks that follow speak of that call alone. The LoadPassEntries at the end of a
        // pass raises the fill counter on purpose and falls outside the measurement.
        const int before = layouts;
        const int fills = Model().FillsTotal;
        Form->WMSyncFinished();
        EXPECT_EQ(layouts, before);
        EXPECT_EQ(Model().FillsTotal, fills);
        EXPECT_EQ(Titles(), c.Titles);
        // The focus and the selection stay on the entry they were on.
        ASSERT_TRUE(Form->GetFocusedPassEntry());
        // The comparison uses the id because the focused entry changes its title in the sixth
        // case, from Shop to Cab, and its row moves from fourth to second among the entries.
        EXPECT_EQ(Form->GetFocusedPassEntry()->idItem(), shop);
        const QString selection = Form->GetPassSelection(false);
        EXPECT_EQ(selection, QString::number(shop));
        // The fill a merge falls back to: the list again, the selection kept.
        Form->LoadPassEntries(selection, false);
        EXPECT_EQ(Titles(), c.Titles);
        EXPECT_EQ(Form->GetPassSelection(false), selection);
    }
    // An entry the find now leaves out loses its row; the focused one stays
    // shown as the fill keeps it, at its new place.
    Form->FindCB->setText(QStringLiteral("Art||Pen||Cab||Zoo"));
    // The four alternatives match the four titles left by the loop above, so the find hides
    // nothing yet. That gives the next two renames a list in which each of them is what makes an
    // entry stop matching.
    Form->ApplyFind();
    ASSERT_EQ(Titles().size(), 4);
    // The two renames differ in one point. Zoo becomes Yak, matches none of the words, and its row
    // goes. Cab becomes Ant and matches none either, but it has the focus, so its row stays and
    // moves to the front.
    for (const auto& [id, title] : {std::pair{bank, "Yak"}, std::pair{shop, "Ant"}}) {
        SCOPED_TRACE(title);
        change(id, 801, QString::fromLatin1(title));
        ASSERT_TRUE(PassFrmTestChangeArrived(entries));
        const int fills = Model().FillsTotal;
        Form->WMSyncFinished();
        EXPECT_EQ(Model().FillsTotal, fills);
        ASSERT_TRUE(Form->GetFocusedPassEntry());
        EXPECT_EQ(Form->GetFocusedPassEntry()->idItem(), shop);
        // The rows the merge left are compared with those of a real fill. The fill gets true as
        // its second argument, unlike in the loop above, because the focused entry no longer
        // matches the find and must stay listed all the same.
        const QStringList merged = Titles();
        Form->LoadPassEntries(Form->GetPassSelection(false), true);
        EXPECT_EQ(Titles(), merged);
    }
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Ant"), QStringLiteral("Art"), QStringLiteral("Pen")}));
}

// The counts beside the groups follow an entry that comes or goes by a merge
// without a count of the database, and equal what the database counts.
TEST_F(PassFrmTest, aMergeByRowsKeepsTheGroupCountsWithoutCountingAgain) {
    // ShowCount is not among the settings the fixture resets in TearDown, so the old value is
    // noted here and put back on the last line.
    const bool showCount = Settings::Passwords::ShowCount;
    Settings::Passwords::ShowCount = true;
    const qint64 bank = NewEntry(QStringLiteral("Bank"));
    const qint64 mail = NewEntry(QStringLiteral("Mail"));
    const qint64 work = NewGroup(QStringLiteral("Work"), {bank, mail});
    NewEntry(QStringLiteral("Shop"));
    Open(3);
    TPassEntryList& entries = Form->FPassView->Entries();
    // StaticText with a node alone gives the number at once, reading it from the database when
    // none is held. With true as a second argument, as other tests call it, it gives just what is
    // already held and is empty otherwise.
    const auto counts = [this, work] {
        const QModelIndex all = Form->FGroups->AllEntriesNode();
        return QStringList{Form->FGroups->StaticText(all), Form->FGroups->StaticText(Form->FGroups->NodeOfGroup(work))};
    };
    ASSERT_EQ(counts(), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        int Entries;
        QStringList Counts;
    };
    // The new entry belongs to no group, so the total goes from 3 to 4 and Work stays at 2.
    // Deleting Mail, a member, then lowers both: the total from 4 to 3 and Work from 2 to 1.
    const TCase cases[] = {
        {"a new entry", [&] { NewEntry(QStringLiteral("Art")); }, 4, {QStringLiteral("4"), QStringLiteral("2")}},
        {"a member deleted",
         [&] {
             TPassEntryList list(*DB);
             list.Load(QString::number(mail));
             list.DeleteItems(QString::number(mail), false, false);
         },
         3,
         {QStringLiteral("3"), QStringLiteral("1")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        // The shown window hears the change and merges it itself (a refresh
        // of the test's own would race the one the window starts).
        ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == c.Entries && !TPasswordsForm::EntriesChanged; }))
            << Form->GetEntryCount();
        // The hook also sees statements run by the refresh threads, which is why the counter is
        // atomic and why the condition inside lets through the main thread alone. A count made
        // there would be the counting again that the merge is meant to spare.
        std::atomic<int> countReads{0};
        SetSQLStepHookForTesting([&](const QString& line) {
            if (QThread::currentThread() == qApp->thread() && line.contains(QStringLiteral("count("), Qt::CaseInsensitive))
                ++countReads;
        });
        const QStringList kept = counts();
        // An empty function takes the hook off before the pass ends. It holds countReads by
        // reference, and that variable is gone after this pass.
        SetSQLStepHookForTesting({});
        EXPECT_EQ(countReads.load(), 0);
        EXPECT_EQ(kept, c.Counts);
        // Dropping the held numbers forces the next call to read them from the database. Equal
        // results show that the numbers carried along by the merge were right and not merely
        // unchanged.
        Form->FGroups->ClearCounts();
        EXPECT_EQ(counts(), kept);
    }
    Settings::Passwords::ShowCount = showCount;
}

// A showing and a data update each could start a refresh of the groups. The test counts the
// threads started around each step, to pin down that the first showing leaves the groups to
// UpdateData, while a later showing has to fetch them itself.
TEST_F(PassFrmTest, theFirstShowingLeavesTheGroupsToTheDataUpdateAndALaterOneRefreshesThem) {
    NewGroup(QStringLiteral("Work"), {NewEntry(QStringLiteral("A"))});
    // Threads destroyed plus threads alive is the number made so far in the program run. It does
    // not fall when a thread ends, so a difference between two calls gives the threads started in
    // between, even if one has already finished.
    const auto started = [] {
        return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
    };
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    const int before = started();
    // As the main window switches: the showing, then the data update.
    Form->show();
    EXPECT_EQ(started(), before + 1) << "the entries' refresh only";
    Form->UpdateData();
    // This is checked without a wait: the groups have to be up to date when UpdateData returns,
    // unlike the entries, which come by the refresh that the next line waits for.
    EXPECT_FALSE(TPasswordsForm::GroupsChanged);
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 1 && !TPasswordsForm::EntriesChanged; }));
    const QModelIndex all = Form->FGroups->AllEntriesNode();
    ASSERT_EQ(Form->FGroups->Model().rowCount(all), 1);
    EXPECT_EQ(Form->FGroups->Model().index(0, 0, all).data().toString(), QStringLiteral("Work"));
    // A change to the groups while hidden is fetched by the next showing.
    Form->hide();
    // The static flag is raised by hand in place of a notice of a changed group arriving while the
    // window is hidden. The thread count is taken after hiding, so it covers just the showing that
    // follows.
    TPasswordsForm::GroupsChanged = true;
    const int again = started();
    Form->show();
    EXPECT_EQ(started(), again + 1) << "the groups' refresh";
}

TEST_F(PassFrmTest, aReadingAheadFillsTheEntriesAndTheFirstShowingListsThemWithoutReadingAgain) {
    NewGroup(QStringLiteral("Work"), {NewEntry(QStringLiteral("Bank"))});
    NewEntry(QStringLiteral("Mail"));
    const auto started = [] {
        return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
    };
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    // The entries are read while the window has not been shown yet. The wait below looks at the
    // view's entries and not at GetEntryCount, as listing them is the job of the showing later on.
    Form->ReadAhead();
    ASSERT_TRUE(WaitFor([&] { return Form->FPassView->Entries().Count() == 2 && !TPasswordsForm::EntriesChanged; }));
    EXPECT_TRUE(WaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; })) << "the reading is let go once taken";
    // Taken once the reading ahead has ended. The count must be the same after both the showing
    // and the update, in contrast to a window without a reading ahead, whose first showing starts
    // one refresh.
    const int before = started();
    // As the main window switches: the showing, then the data update.
    Form->show();
    Form->UpdateData();
    EXPECT_EQ(started(), before) << "no refresh of its own";
    // No wait comes before this: the entries are already in memory, so the showing has to list
    // them at once. Having to wait here would mean they came from another reading.
    EXPECT_EQ(Form->GetEntryCount(), 2);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
    // The groups the entries belong to are named as a reading names them.
    TPassEntry* bank = nullptr;
    // The entry is looked up by title in the view's list, whose order is not assumed. The pointer
    // is null if Bank is missing, hence the assertion before the group names are read.
    for (qsizetype i = 0; i < Form->FPassView->Entries().Count(); ++i)
        if (auto* e = static_cast<TPassEntry*>(Form->FPassView->Entries().Get(i)); e->GetFieldByID(801) == u"Bank")
            bank = e;
    ASSERT_NE(bank, nullptr);
    // Knowing the entries is not enough for this: the groups have to be loaded too, and their
    // names joined to the entries. As no refresh ran at the showing, that link must be made from
    // what the window already holds.
    EXPECT_TRUE(bank->GetGroupNames().contains(QStringLiteral("Work"))) << bank->GetGroupNames().toStdString();
}

TEST_F(PassFrmTest, aChangeWhileReadingAheadLetsTheReadingGoAndTheShowingReadsTheEntries) {
    NewEntry(QStringLiteral("Bank"));
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    Form->ReadAhead();
    // The order matters: the reading starts, then an entry is stored and the notice given by hand.
    // The running result may or may not contain Mail depending on timing, so the window has to
    // drop it whole instead of judging it.
    NewEntry(QStringLiteral("Mail"));
    Form->PassDBEventAlert(QStringLiteral("PASSENTRY"));
    ASSERT_TRUE(WaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }));
    // A notice of the ended thread may still be waiting in the queue. Running the events first
    // means the check for an empty list comes after the window had its chance to take the outdated
    // result.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->FPassView->Entries().IsEmpty()) << "the result read before the change is not taken";
    // The flag staying up is what makes the showing below read the entries itself. Were it lowered
    // when the reading was let go, the window would open on an empty list.
    EXPECT_TRUE(TPasswordsForm::EntriesChanged);
    Form->show();
    Form->UpdateData();
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 2 && !TPasswordsForm::EntriesChanged; }));
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
}

// The mode follows from two settings: cards need both VerticalSplit and VertEntryMode, and either
// one off gives the table. The test goes from cards to the table beside the details and then to
// the table above them, on one window.
TEST_F(PassFrmTest, theSplitModesChooseCardsOrTable) {
    NewEntry(QStringLiteral("Bank"));
    Settings::Passwords::VerticalSplit = true;
    Settings::Passwords::VertEntryMode = true;
    Open(1);
    EXPECT_TRUE(Model().Card);
    EXPECT_TRUE(Form->PassEntriesVT->isHeaderHidden());
    Settings::Passwords::VertEntryMode = false;
    // Changing a setting alone moves nothing on screen. ApplySplitMode arranges the window for it,
    // and the LoadPassEntries after it builds the rows for the new layout, so the two are called
    // in this order.
    Form->ApplySplitMode();
    Form->LoadPassEntries(QString(), false);
    EXPECT_FALSE(Model().Card);
    EXPECT_FALSE(Form->PassEntriesVT->isHeaderHidden());
    EXPECT_GE(Model().ColumnOfField(801), 0);
    // VerticalSplit speaks of the dividing line, Qt's orientation of the direction in which the
    // panes follow each other. A vertical line therefore goes with Qt::Horizontal, and with the
    // setting off the panes lie one above the other under Qt::Vertical.
    EXPECT_EQ(Form->Splitter1->orientation(), Qt::Horizontal);
    Settings::Passwords::VerticalSplit = false;
    Form->ApplySplitMode();
    Form->LoadPassEntries(QString(), false);
    EXPECT_EQ(Form->Splitter1->orientation(), Qt::Vertical);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Bank")});
}

// Deleting many entries removes each run of neighbouring rows at once;
// the rows that stay, the focused one among them, keep their entries.
TEST_F(PassFrmTest, deletingEntriesRemovesEachRunOfRowsInOneRemoval) {
    // The numbers are padded to two digits so that the order by title is the order by number: E02
    // comes before E10. The runs of neighbouring rows in the cases below can then be read straight
    // from the numbers.
    for (int i = 0; i < 20; ++i) NewEntry(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')));
    Open(20);
    struct TCase {
        QList<int> entries; // E00 … E19
        int removals;
    };
    // The first case removes 0 to 2, 5 to 8, 12 and 19, four runs. What counts as neighbours
    // depends on the cases before: by the last one, just 9, 13, 16, 17 and 18 are left, which now
    // lie side by side and go in one removal although their numbers have gaps.
    const QList<TCase> cases = {{{0, 1, 2, 5, 6, 7, 8, 12, 19}, 4},
                                {{3}, 1},
                                {{4, 10, 11, 14, 15}, 3},
                                {{9, 13, 16, 17, 18}, 1}};
    for (const TCase& c : cases) {
        QStringList ids, gone;
        for (int e : c.entries) {
            gone << QStringLiteral("E%1").arg(e, 2, 10, QLatin1Char('0'));
            // The row is looked up anew in each pass because earlier removals have moved the rows
            // up.
            const int row = RowOfTitle(gone.last());
            ASSERT_GE(row, 0) << gone.last().toStdString();
            ids << QString::number(Model().EntryAt(row)->idItem());
        }
        QStringList expected = Titles();
        for (const QString& t : gone) expected.removeAll(t);
        // A survivor, when one is left, holds a persistent index through the
        // removal.
        QPersistentModelIndex held;
        if (!expected.isEmpty()) held = Model().index(RowOfTitle(expected.last()), 0);
        int removals = 0, rowsGone = 0;
        const QMetaObject::Connection watch = QObject::connect(
            &Model(), &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int from, int to) {
                ++removals;
                // Both ends of a removed range belong to it, so rows 5 to 8 are 8 - 5 + 1 = 4
                // rows. The sum must equal the number of entries asked for, or a run took in a
                // neighbour that should have stayed.
                rowsGone += to - from + 1;
            });
        Form->DeleteEntries(ids.join(u','), true);
        // The watcher writes to counters that live in this pass alone, and the reload further down
        // should not be counted. It has to be disconnected before either matters.
        QObject::disconnect(watch);
        EXPECT_EQ(removals, c.removals) << gone.join(u',').toStdString();
        EXPECT_EQ(rowsGone, int(c.entries.size()));
        EXPECT_EQ(Titles(), expected);
        if (!expected.isEmpty()) {
            ASSERT_TRUE(held.isValid());
            EXPECT_EQ(Model().EntryAt(held.row())->GetFieldByID(801), expected.last());
        }
        // A full fill after the removal must give the same titles. This catches rows taken from
        // the model while their entries stayed in the list, which would bring them back here.
        Form->LoadPassEntries(QString(), false);
        EXPECT_EQ(Titles(), expected);
    }
    EXPECT_TRUE(Titles().isEmpty());
}

TEST_F(PassFrmTest, aReloadWithTheSameSurvivorsReusesEveryRow) {
    for (int i = 0; i < 5; ++i) NewEntry(QStringLiteral("E%1").arg(i));
    Open(5);
    // The model's own totals are compared with their values from before the reloads, and the
    // signals are counted as well. The totals tell what the model believes it did, the signals
    // what a view hears, and a reuse of rows must leave both alone.
    const int inserted = Model().RowsInsertedTotal;
    const int removed = Model().RowsRemovedTotal;
    int signalsSeen = 0;
    QObject::connect(&Model(), &QAbstractItemModel::rowsInserted, [&] { ++signalsSeen; });
    QObject::connect(&Model(), &QAbstractItemModel::rowsRemoved, [&] { ++signalsSeen; });
    Form->LoadPassEntries(QString(), false);
    Form->LoadPassEntries(QString(), false);
    EXPECT_EQ(Model().RowsInsertedTotal, inserted);
    EXPECT_EQ(Model().RowsRemovedTotal, removed);
    EXPECT_EQ(signalsSeen, 0);
    // A find leaving two removes only the surplus at the end.
    Form->FindCB->setText(QStringLiteral("E1||E2"));
    // Five entries shrink to two, so three rows go and none is made: the first rows are given E1
    // and E2 in place of their old entries. Therefore the inserted total must still be the one
    // from the start.
    Form->ApplyFind();
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
    EXPECT_EQ(Model().RowsInsertedTotal, inserted);
}

TEST_F(PassFrmTest, theFiltersAsATable) {
    // Taken before the entries are stored, and used by the "today" case. Three of them get the
    // present stamp, while Old shop is stored under a clock set to 2001 and so falls out of that
    // period.
    const TDateTime now = TDateTime::Now();
    const qint64 work = NewEntry(QStringLiteral("Work mail"), QStringLiteral("anna"), QStringLiteral("work"));
    NewEntry(QStringLiteral("Home bank"), QStringLiteral("bob"), QStringLiteral("home"));
    NewEntry(QStringLiteral("Old shop"), QStringLiteral("carl"), QString(), isPublic,
             TDateTime::EncodeDate(2001, 5, 5));
    NewEntry(QStringLiteral("Secret diary"), QStringLiteral("dora"), QString(), isPrivate);
    {
        // Only the work entry has a file.
        TAttachmentList files(*DB, work);
        TAttachment* file = files.AddNew();
        file->SetFileName(QStringLiteral("contract.txt"));
        file->SetAsString(QStringLiteral("terms"));
        files.Store(false);
    }
    Open(4);
    // The group is made after the window was filled, so the tree is loaded by hand to know it. The
    // id is what the focused-group case puts into the selection.
    const qint64 group = NewGroup(QStringLiteral("Jobs"), {work});
    Form->FGroups->LoadGroupsTree();
    // TagNames is shared by the whole program, so it gets exactly the two tags used here and is
    // emptied again at the end of the test.
    TagNames.Clear();
    TagNames.Add(QStringLiteral("home"));
    TagNames.Add(QStringLiteral("work"));

    struct Case {
        const char* Name;
        std::function<void(TPassFilters&)> Set;
        QString Find;
        bool HidePrivate;
        bool FocusGroup;
        QStringList Shown;
    };
    const QString W = QStringLiteral("Work mail"), H = QStringLiteral("Home bank"), O = QStringLiteral("Old shop"),
                  S = QStringLiteral("Secret diary");
    // Shown is compared in alphabetical order: Home bank, Old shop, Secret diary, Work mail. The
    // find looks at more than the title: "anna||bob" matches two user names, and "work&&anna"
    // needs both words in one entry, so "work&&bob" finds none. Text made of operators alone lists
    // nothing. Attachments and the find apply together, so bob, who has no file, drops out.
    const std::vector<Case> cases = {
        {"none", {}, {}, false, false, {H, O, S, W}},
        {"tag work", [](TPassFilters& f) { f.SetTags({QStringLiteral("work")}); }, {}, false, false, {W}},
        {"untagged", [](TPassFilters& f) { f.SetTags({FindUntaggedEntry}); }, {}, false, false, {O, S}},
        {"today", [now](TPassFilters& f) { PassPeriodOfPreset(ppToday, now, f.FModiFilterAfter, f.FModiFilterBefore); },
         {}, false, false, {H, S, W}},
        {"hidden private", {}, {}, true, false, {H, O, W}},
        {"focused group", {}, {}, false, true, {W}},
        {"or", {}, QStringLiteral("anna||bob"), false, false, {H, W}},
        {"and", {}, QStringLiteral("work&&anna"), false, false, {W}},
        {"and nothing", {}, QStringLiteral("work&&bob"), false, false, {}},
        {"not", {}, QStringLiteral("^^shop"), false, false, {H, S, W}},
        {"odd text", {}, QStringLiteral("||&&^^"), false, false, {}},
        {"attachments", [](TPassFilters& f) { f.FHasAttachments = true; }, {}, false, false, {W}},
        {"attachments and a find", [](TPassFilters& f) { f.FHasAttachments = true; }, QStringLiteral("bob"), false, false, {}},
    };
    for (const Case& c : cases) {
        // Each case sets all the inputs again, the filters, the private switch, the group and the
        // find, because they live on in the window and in globals. Without the clearing a case
        // would also carry the filters of those before it.
        Form->FFilters.Clear();
        if (c.Set) c.Set(Form->FFilters);
        HidePrivateInModule[miPasswords] = c.HidePrivate;
        // The tree takes its focus from this id list when it is loaded, so the list is set first.
        // An empty list returns the focus from the group of an earlier case to all entries.
        Form->FGroups->FGrSelectedID = c.FocusGroup ? QStringList{QString::number(group)} : QStringList();
        Form->FGroups->LoadGroupsTree();
        // With the signals blocked, setting the text tells none of the box's listeners, and the
        // one LoadPassEntries below applies all the inputs of the case together.
        Form->FindCB->blockSignals(true);
        Form->FindCB->setText(c.Find);
        Form->FindCB->blockSignals(false);
        Form->LoadPassEntries(QString(), false);
        QStringList shown = Titles();
        shown.sort();
        EXPECT_EQ(shown, c.Shown) << c.Name;
        // The bar must be shown exactly when the filters or the hidden private entries narrow the
        // list. The find text is no input to ViewIsCustomized, so a case with nothing but a find
        // leaves the bar away.
        EXPECT_EQ(Form->CustomizedPnl->isVisibleTo(Form.get()), Form->FFilters.ViewIsCustomized(c.HidePrivate)) << c.Name;
    }
    TagNames.Clear();
}

TEST_F(PassFrmTest, theMenuBarsViewMenuOffersTheLayoutAndFilterMenus) {
    Open(0);
    QStringList titles;
    // An action without a menu of its own is a plain command or a separator and has no title to
    // collect, so it is passed over.
    for (QAction* a : Form->TBXSubmenuItem2->actions())
        if (a->menu()) titles << a->menu()->title();
    EXPECT_TRUE(titles.contains(GetLangStr(6042))) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(GetLangStr(1924))) << titles.join(u',').toStdString();
    // The layout menu holds the table views and the quick-add row; the
    // filter menu the private items' switch, checked while they show.
    QMenu* layout = Form->LayoutTBSMI->menu();
    EXPECT_TRUE(layout->actions().contains(Form->TableViewTBSMI->menuAction()));
    EXPECT_TRUE(layout->actions().contains(Form->QuickAddBarAction));
    for (const bool hide : {false, true}) {
        HidePrivateInModule[miPasswords] = hide;
        // The signal is sent by hand because the menu is not really opened. The check mark is
        // brought up to date on this signal, so the text and the state can be read right after it
        // for both values of the switch.
        emit Form->FilterMenu->aboutToShow();
        EXPECT_EQ(Form->ShowPrivateTBMI->text(), GetLangStr(238));
        EXPECT_EQ(Form->ShowPrivateTBMI->isChecked(), !hide);
    }
    HidePrivateInModule[miPasswords] = false;
}

TEST_F(PassFrmTest, keepSelectedHoldsTheFocusedEntryThroughAChangeElsewhere) {
    const qint64 id = NewEntry(QStringLiteral("Alpha key"));
    NewEntry(QStringLiteral("Beta"));
    Open(2);
    Form->FindCB->blockSignals(true);
    Form->FindCB->setText(QStringLiteral("alpha"));
    Form->FindCB->blockSignals(false);
    Form->ApplyFind();
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("Alpha key")});
    FocusRow(RowOfTitle(QStringLiteral("Alpha key")));
    // Another workstation renames it so that it no longer matches.
    TPassEntryList other(*DB);
    other.Load(QString::number(id));
    // The new title Gamma does not match the find "alpha". The row nevertheless has to stay
    // through the refresh, since it has the focus and the user did not ask for a new search.
    other.Get(0)->SetFieldByID(801, QStringLiteral("Gamma"));
    other.Get(0)->Store(false);
    Form->PassDBEventAlert(QStringLiteral("PASSENTRY"));
    ASSERT_TRUE(WaitFor([&] { return Titles() == QStringList{QStringLiteral("Gamma")}; })) << Titles().join(u',').toStdString();
    // A new search drops it.
    Form->ApplyFind();
    EXPECT_TRUE(Titles().isEmpty());
    EXPECT_EQ(Form->property("StatusText").toString(), QStringLiteral("Items: 0"));
}

TEST_F(PassFrmTest, selectRecordOutsideTheFocusedGroupMovesToAllEntries) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    const qint64 b = NewEntry(QStringLiteral("B"));
    Open(2);
    const qint64 group = NewGroup(QStringLiteral("G"), {a});
    // The group is made after the opening, so it is focused by putting its id into the tree's list
    // and loading the tree, followed by a fill for the entries of that group.
    Form->FGroups->FGrSelectedID = QStringList{QString::number(group)};
    Form->FGroups->LoadGroupsTree();
    Form->LoadPassEntries(QString(), false);
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("A")});
    // B is not a member of the focused group and so has no row to select. The window has to leave
    // the group for the all-entries node and fill the list again before it can focus B.
    Form->SelectRecord(b, QString());
    EXPECT_EQ(Form->GetFocusedGroup(), nullptr);
    EXPECT_EQ(Form->GroupsVT->currentIndex(), Form->FGroups->AllEntriesNode());
    ASSERT_NE(Form->GetFocusedPassEntry(), nullptr);
    EXPECT_EQ(Form->GetFocusedPassEntry()->idItem(), b);
}

TEST_F(PassFrmTest, aGroupDeletedElsewhereFocusesAllEntries) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    const qint64 group = NewGroup(QStringLiteral("G"), {a});
    Open(2);
    Form->FGroups->FGrSelectedID = QStringList{QString::number(group)};
    Form->FGroups->LoadGroupsTree();
    Form->LoadPassEntries(QString(), false);
    ASSERT_NE(Form->GetFocusedGroup(), nullptr);
    TPassGroupList other(*DB);
    other.LoadAll();
    // The deletion goes through a second list, so the window's group object still exists and still
    // has the focus until the notice below makes it refresh.
    other.DeleteItems(QString::number(group), false, false);
    Form->PassDBEventAlert(QStringLiteral("PASSGROUP"));
    // Both conditions are needed: the focus is gone from the deleted group, and the refresh of the
    // groups is finished. The count of 2 afterwards shows that the entries were filled again too,
    // as the group listed A alone.
    ASSERT_TRUE(WaitFor([&] { return Form->GetFocusedGroup() == nullptr && !TPasswordsForm::GroupsChanged; }));
    EXPECT_EQ(Form->GroupsVT->currentIndex(), Form->FGroups->AllEntriesNode());
    EXPECT_EQ(Form->GetEntryCount(), 2);
}

TEST_F(PassFrmTest, theQuickAddRowStoresWithEnterAndDiscardsWithEscape) {
    NewEntry(QStringLiteral("Existing"));
    Open(1);
    const int title = Model().ColumnOfField(801);
    ASSERT_GE(title, 0);
    // The row holds a generated password before anything is typed.
    ASSERT_GT(Form->FAddNewList->Count(), 0);
    EXPECT_FALSE(Form->FAddNewList->Get(0)->GetFieldByID(803).isEmpty());
    ASSERT_TRUE(Form->EditAddNewColumn(title));
    // EditAddNewColumn opens the cell's editor and gives it the keys, so the line edit is found as
    // the widget with the focus. If another kind of widget had the focus, the cast would give null
    // and the test stop here.
    auto* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClicks(editor, QStringLiteral("Fresh"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 2; }));
    ASSERT_NE(Form->GetFocusedPassEntry(), nullptr);
    EXPECT_EQ(Form->GetFocusedPassEntry()->GetFieldByID(801), QStringLiteral("Fresh"));
    // This list reads the database afresh, so it shows what was stored and not just what the
    // window lists. It is loaded a second time after Escape to show that nothing was added.
    TPassEntryList stored(*DB);
    stored.LoadAll();
    EXPECT_EQ(stored.Count(), 2);

    ASSERT_TRUE(Form->EditAddNewColumn(title));
    editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClicks(editor, QStringLiteral("Dropped"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->GetEntryCount(), 2);
    // Escape has to do more than close the editor: the waiting entry must not keep the typed
    // title, or the next Enter in the row would store text the user had thrown away.
    EXPECT_NE(Form->FAddNewList->Get(0)->GetFieldByID(801), QStringLiteral("Dropped"));
    stored.LoadAll();
    EXPECT_EQ(stored.Count(), 2);
}

TEST_F(PassFrmTest, aNewEntryCanBeEditedAndDeletedRightAway) {
    NewEntry(QStringLiteral("Existing"));
    Open(1);
    const int title = Model().ColumnOfField(801);
    ASSERT_GE(title, 0);
    // The actions are set for the state before the new entry, so that their being enabled later
    // must come from the window following the focus by itself.
    Form->UpdateCommandActions();
    ASSERT_TRUE(Form->EditAddNewColumn(title));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClicks(editor, QStringLiteral("Fresh"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 2; }));
    ASSERT_NE(Form->GetFocusedPassEntry(), nullptr);
    EXPECT_EQ(Form->GetFocusedPassEntry()->GetFieldByID(801), QStringLiteral("Fresh"));
    // No click in between: the toolbar's commands follow the new entry.
    EXPECT_TRUE(Form->EditAction->isEnabled());
    EXPECT_TRUE(Form->DeleteAction->isEnabled());

    // An entry made current by the program (as after the editor window
    // stored one) updates them too.
    Form->PassEntriesVT->setFocus();
    Form->PassEntriesVT->selectionModel()->clearCurrentIndex();
    // Clearing the current row and updating by hand gives a known disabled state. The next step
    // changes the current row through the selection model and calls no update, so the window has
    // to react to the change of row on its own.
    Form->UpdateCommandActions();
    ASSERT_FALSE(Form->EditAction->isEnabled());
    Form->PassEntriesVT->selectionModel()->setCurrentIndex(Model().index(RowOfTitle(QStringLiteral("Existing")), 0),
                                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(Form->EditAction->isEnabled());
    EXPECT_TRUE(Form->DeleteAction->isEnabled());
}

TEST_F(PassFrmTest, atFirstStartTheListsTakeHalfTheWindowAndAKeptWidthStays) {
    NewEntry(QStringLiteral("Existing"));
    Settings::Passwords::VerticalSplit = true;
    // The first pass resets the stored width, so the lists should take half of the window. The
    // second stores 350, which must be used as it is although half of a window this wide would be
    // far more.
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "a width kept from before" : "first start");
        if (kept) Settings::Layout::PassWidth = 350;
        else Settings::Layout::PassWidth.Reset();
        Form = std::make_unique<TPasswordsForm>();
        Form->resize(1600, 900);
        Form->UpdateData();
        Form->show();
        ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 1; }));
        // The measured width is used and not the 1600 asked for, as a screen may allow less. The
        // check for more than 1000 keeps half the window clearly apart from the 350 of the second
        // pass.
        const int total = Form->Splitter1->width();
        ASSERT_GT(total, 1000);
        if (kept) {
            QCoreApplication::processEvents();
            EXPECT_NEAR(Form->Splitter1->sizes().value(0), 350, 10);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return Form->Splitter1->sizes().value(0) >= total / 2 - 10; }))
            << Form->Splitter1->sizes().value(0);
        // The entries get the room beside the groups.
        EXPECT_GE(Form->PassEntriesVT->width(), total / 4);
        // The lists hold about half of the splitter, and the groups may take at most half of that.
        // With 1600 px this is up to 400 for the groups and at least 400 for the entries.
        EXPECT_LE(Form->ListsPan->sizes().value(0), total / 4);
    }
    Settings::Layout::PassWidth.Reset();
}

TEST_F(PassFrmTest, aNarrowWindowTakesFromTheGroupsAndTheDetailsBeforeTheEntries) {
    NewEntry(QStringLiteral("Existing"));
    Settings::Passwords::VerticalSplit = true;
    Settings::Layout::PassWidth = 420;
    Settings::Layout::PassGroupsWidth = 200;
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(560, 500);
    Form->UpdateData();
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 1; }));
    // Twenty average characters of the list's own font serve as the smallest useful width, so the
    // limit grows with the font where a fixed number of pixels would not.
    const int readable = QFontMetrics(Form->PassEntriesVT->font()).averageCharWidth() * 20;
    // Small, large, smaller, large: the widths of the settings come back
    // once there is room.
    for (const int width : {560, 1600, 400, 1600}) {
        SCOPED_TRACE(width);
        Form->resize(width, 500);
        // A resize can lead to a layout that posts further events, so they are run twice before
        // the widths are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GE(Form->PassEntriesVT->width(), readable) << "entries squeezed below a readable title";
        const QList<int> lists = Form->ListsPan->sizes();
        // With 1600 px both stored widths must be back, 420 for the lists and 200 for the groups
        // in them. At 560 px the lists still keep 420 and the details are left with about 140. At
        // 400 px the 420 cannot fit, so just the readable width of the entries is asked for.
        if (width > 1000) {
            EXPECT_EQ(Form->Splitter1->sizes().value(0), 420);
            EXPECT_EQ(lists.value(0), 200);
            EXPECT_GT(Form->PreviewPnl->width(), Form->Splitter1->sizes().value(0)) << "the details take the rest";
        } else if (width >= 560) {
            EXPECT_EQ(Form->Splitter1->sizes().value(0), 420) << "the details give way first";
        }
    }
    // What a narrow window squeezed is not kept as the user's width.
    Form->resize(400, 500);
    QCoreApplication::processEvents();
    // Saving at 400 px is the point of this step: the groups are squeezed on screen, and the
    // setting must still read 200 afterwards.
    Form->SaveData();
    EXPECT_EQ(Settings::Layout::PassGroupsWidth.Get(), 200);
    // Lists never placed by the user take half of any width, after a narrow
    // window too.
    Settings::Layout::PassWidth.Reset();
    for (const int width : {1600, 560, 1400}) {
        SCOPED_TRACE(width);
        Form->resize(width, 500);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Saving after every resize would turn the automatic half into a fixed width if the window
        // stored what it shows. The check after the loop wants the setting still at its default.
        Form->SaveData();
        // The smaller of two bounds applies. At 1600 px half the width less 10 is about 790, so
        // 400 is asked for. At 560 px it is about 270, and the lists must reach that.
        EXPECT_GE(Form->Splitter1->sizes().value(0), std::min(Form->Splitter1->width() / 2 - 10, 400));
        EXPECT_GE(Form->PassEntriesVT->width(), readable);
    }
    EXPECT_EQ(Settings::Layout::PassWidth.Get(), Settings::Layout::PassWidth.Default());
    Settings::Layout::PassWidth.Reset();
    Settings::Layout::PassGroupsWidth.Reset();
}

// The New command of the toolbar leaves the keys where they were (here the
// find box); the entry the editor window stored becomes the list's current
// and selected row once the refresh brings it, and the commands follow it.
TEST_F(PassFrmTest, anEntryStoredByTheEditorWindowCanBeEditedAndDeletedRightAway) {
    NewEntry(QStringLiteral("Existing"));
    Open(1);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->FindCB->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->FindCB->hasFocus(); }));
    Form->UpdateCommandActions();
    ASSERT_FALSE(Form->EditAction->isEnabled());
    // What the editor window does on OK: the entry stored, the window told.
    const qint64 fresh = NewEntry(QStringLiteral("Fresh"));
    // The id has to be set before the merge, as the merge is where the window looks for the entry
    // just created and moves the focus to it. The refresh has to bring that entry first, so the
    // focus cannot move any earlier.
    Form->FJustCreatedID = fresh;
    ASSERT_TRUE(PassFrmTestChangeArrived(Form->FPassView->Entries()));
    Form->WMSyncFinished();
    ASSERT_EQ(Form->GetEntryCount(), 2);
    ASSERT_NE(Form->GetFocusedPassEntry(), nullptr);
    EXPECT_EQ(Form->GetFocusedPassEntry()->idItem(), fresh);
    EXPECT_EQ(Form->GetPassSelection(false), QString::number(fresh));
    // The keys move from the find box into the list. This goes together with the two actions
    // below, which were disabled while the find box had the focus.
    EXPECT_TRUE(Form->PassEntriesVT->hasFocus());
    EXPECT_TRUE(Form->EditAction->isEnabled());
    EXPECT_TRUE(Form->DeleteAction->isEnabled());
}

TEST_F(PassFrmTest, tabMovesOverTheQuickAddColumnsSkippingRefusedOnes) {
    NewEntry(QStringLiteral("Existing"));
    Open(1);
    const int title = Model().ColumnOfField(801);
    const int user = Model().ColumnOfField(802);
    ASSERT_GE(title, 0);
    ASSERT_GE(user, 0);
    // Every column the row refuses (pseudo fields) is passed over.
    int column = title;
    QSet<int> visited;
    // As many steps as there are columns are enough to come round to each accepted one, wherever
    // the walk starts. Whatever column a step lands on is tested with the same
    // PassEntriesVTEditing that decides about opening an editor.
    for (int step = 0; step < Model().columnCount(); ++step) {
        column = Form->NextAddNewColumn(column, true);
        if (Form->PassEntriesVTEditing(Model().index(0, column), true)) visited.insert(column);
    }
    EXPECT_TRUE(visited.contains(user));
    ASSERT_TRUE(Form->EditAddNewColumn(title));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    QCoreApplication::processEvents();
    // Tab must have left the title. If a column is in edit afterwards it has to be one the row
    // accepts, while a number below zero stands for no column and skips that check.
    EXPECT_NE(Form->FAddNewEditColumn, title);
    if (Form->FAddNewEditColumn >= 0)
        EXPECT_TRUE(Form->PassEntriesVTEditing(Model().index(0, Form->FAddNewEditColumn), true));
}

TEST_F(PassFrmTest, aTieUnderADescendingSortFallsBackToTitleAscending) {
    NewEntry(QStringLiteral("Cc"), QStringLiteral("same"));
    NewEntry(QStringLiteral("Aa"), QStringLiteral("same"));
    NewEntry(QStringLiteral("Bb"), QStringLiteral("other"));
    Open(3);
    // The minus sign asks for a descending order by user. "same" then comes before "other", and
    // the two entries that share it are ordered by title ascending: Aa, Cc, Bb. Carrying the minus
    // over to the title would give Cc first.
    Form->FPassView->SetSortFields({QStringLiteral("-802")});
    Form->ResortEntries();
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Aa"), QStringLiteral("Cc"), QStringLiteral("Bb")}));
    // A header click on the title sorts by it; a second one reverses.
    Form->PassEntriesVTHeaderClick(Model().ColumnOfField(801), Qt::NoModifier);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Aa"), QStringLiteral("Bb"), QStringLiteral("Cc")}));
    Form->PassEntriesVTHeaderClick(Model().ColumnOfField(801), Qt::NoModifier);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Cc"), QStringLiteral("Bb"), QStringLiteral("Aa")}));
}

TEST_F(PassFrmTest, dropsBetweenRowsMakeTheManualOrderAndOntoRowsAreRefused) {
    NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    NewEntry(QStringLiteral("C"));
    Open(3);
    const QModelIndex b = Model().index(RowOfTitle(QStringLiteral("B")), 0);
    // The second argument is the place of the drop relative to the row: 2 is onto the row and
    // refused, 1 is the gap beside it and accepted. The quick-add row refuses the gap as well,
    // because nothing may come before it.
    EXPECT_FALSE(Form->PassEntriesVTDragOver(b, 2));
    EXPECT_FALSE(Form->PassEntriesVTDragOver(Model().index(0, 0), 1)); // the quick-add row
    EXPECT_TRUE(Form->PassEntriesVTDragOver(b, 1));
    // The drop moves the focused entry, so C is focused first. Dropped at A with place 1, it lands
    // before A.
    FocusRow(RowOfTitle(QStringLiteral("C")));
    Form->PassEntriesVTDragDrop(Model().index(RowOfTitle(QStringLiteral("A")), 0), 1);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    // The drop replaces the sorting by title with "0", the manual order. Without that switch the
    // next fill would sort C back to the end.
    EXPECT_EQ(Form->FPassView->SortFields(), QStringList{QStringLiteral("0")});
    // Each entry takes its row as its manual position.
    QMap<int, QString> byIndex;
    TPassEntryList& entries = Form->FPassView->Entries();
    // The map orders the titles by their manual position. Two entries with the same position would
    // overwrite each other and leave fewer than three values, so the comparison also proves the
    // positions distinct.
    for (qsizetype i = 0; i < entries.Count(); ++i) byIndex.insert(entries.Get(i)->Index(), entries.Get(i)->GetFieldByID(801));
    EXPECT_EQ(byIndex.values(), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    // A reload keeps the manual order.
    Form->LoadPassEntries(QString(), false);
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(PassFrmTest, aStatusClickTogglesPrivateAndURLClicksOpenHttps) {
    const qint64 id = NewEntry(QStringLiteral("Site"));
    {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        list.Get(0)->SetFieldByID(805, QStringLiteral("example.org"));
        list.Get(0)->Store(false);
    }
    Open(1);
    QStringList opened;
    TPasswordsForm::OpenLinkHook = [&opened](const QString& target) { opened << target; };
    const int row = RowOfTitle(QStringLiteral("Site"));
    // The flag tells whether the click hit the text itself or the cell beside it. In the address
    // column both open the link, and "example.org", which has no scheme, is opened with https in
    // front.
    Form->PassEntriesVTClickAt(Model().index(row, Model().ColumnOfField(805)), true);
    Form->PassEntriesVTClickAt(Model().index(row, Model().ColumnOfField(805)), false);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.org"), QStringLiteral("https://example.org")}));
    // The status column is part of the table only if the view has it, and ColumnOfField is
    // negative otherwise. The toggling is then left out instead of being tried on an invalid
    // index.
    const int status = Model().ColumnOfField(891);
    if (status >= 0) {
        Form->PassEntriesVTClickAt(Model().index(row, status), false);
        EXPECT_EQ(Model().EntryAt(row)->GetStatus(), isPrivate);
        Form->PassEntriesVTClickAt(Model().index(row, status), false);
        EXPECT_EQ(Model().EntryAt(row)->GetStatus(), isPublic);
    }
}

TEST_F(PassFrmTest, theCardSortMenuSortsCreatedNewestFirstWithoutArrow) {
    SetLangTexts({{248, QStringLiteral("Newest first")}, {6154, QStringLiteral("Sorted by")}, {533, QStringLiteral("Manual")}});
    NewEntry(QStringLiteral("Bank"));
    Settings::Passwords::VerticalSplit = true;
    Settings::Passwords::VertEntryMode = true;
    Open(1);
    // The first click already gives the negative, descending order for this field, and a second
    // one does not flip it. That differs from the title below, where the second click turns 801
    // into -801.
    Form->ListSortItemClick(893);
    EXPECT_EQ(Form->FPassView->SortField(), -893);
    // A second click keeps the newest first.
    Form->ListSortItemClick(893);
    EXPECT_EQ(Form->FPassView->SortField(), -893);
    Form->ListSortPMPopup();
    const QList<QAction*> items = Form->ListSortPM->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[3]->text(), QStringLiteral("Newest first"));
    EXPECT_TRUE(items[3]->isChecked());
    // The title sorts ascending, a second click flips it and shows the arrow.
    Form->ListSortItemClick(801);
    Form->ListSortItemClick(801);
    EXPECT_EQ(Form->FPassView->SortField(), -801);
    // The menu's items are made or updated when it is about to pop up, so this has to be called
    // again before the new text with its arrow can be read.
    Form->ListSortPMPopup();
    EXPECT_TRUE(Form->ListSortPM->actions()[0]->text().endsWith(QStringLiteral(" \u2193")));
    EXPECT_TRUE(Form->ListSortHint().startsWith(QStringLiteral("Sorted by")));
}

TEST_F(PassFrmTest, theKeyboardCannotFocusTheAddRow) {
    Open(0);
    const QModelIndex addRow = Form->FGroups->AddRowNode();
    ASSERT_TRUE(TPassGroupsTree::IsAddNewNode(addRow));
    EXPECT_FALSE(Form->GroupsVTFocusChanging(addRow));
    EXPECT_TRUE(Form->GroupsVTFocusChanging(Form->FGroups->AllEntriesNode()));
    // Shown with the all-entries node and the add row only.
    EXPECT_EQ(Form->FGroups->Model().rowCount(), 2);
}

TEST_F(PassFrmTest, aQuickAddCommitLeavesNoSecretInAnyLog) {
    Open(0);
    // The logs are emptied first, so that what they hold later comes from the storing of this one
    // entry. The window is opened before that and its own start is not part of the measurement.
    ResetSQLLogForTesting();
    ClearActionLogForTesting();
    QStringList diagnostics;
    SetDiagnosticSink([&diagnostics](const QString&, const QString& text) { diagnostics << text; });
    const QString secret = QStringLiteral("qa-Secret-9731");
    const int password = Model().ColumnOfField(803);
    ASSERT_GE(password, 0);
    // The generated password is read while it is still in the row, because the typing below
    // replaces it. It is a secret just like the typed one and must be missing from the logs too.
    const QString generated = Form->FAddNewList->Get(0)->GetFieldByID(803);
    ASSERT_TRUE(Form->EditAddNewColumn(password));
    QLineEdit* editor = nullptr;
    // The row can own several line edits, so the visible one is taken as the open editor. It is
    // then given the focus, and its content selected, so that typing replaces the generated
    // password instead of adding to it.
    for (QLineEdit* e : Form->PassEntriesAddNewVT->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, secret);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 1; }));
    SetDiagnosticSink({});
    // The places a value could leak to are gathered as plain texts: the SQL log, the parameters of
    // the last statement on the main thread, the action log, the diagnostics, and below that the
    // files in the log folder, if there is one.
    QStringList texts = {SQLLogText(), LastMainThreadParams(), ActionLogText(), diagnostics.join(u'\n')};
    if (!LogsDir.isEmpty()) {
        QDirIterator files(LogsDir, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) texts << QString::fromUtf8(file.readAll());
        }
    }
    // This shows that the action log was recording at all. Without it, an empty log would pass the
    // checks for missing secrets without saying anything.
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Loading end")));
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(secret));
        // The guard is needed because every text contains the empty string, so without a generated
        // password the check would fail for no reason.
        if (!generated.isEmpty()) EXPECT_FALSE(text.contains(generated));
    }
}

// Solid 16 x 16 pictures whose colours the painting tests look for.
QImage PassFrmSolid(QColor Color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// The colour has to match exactly, which works because the pictures are solid and opaque. An area
// outside the image, such as the empty rectangle of a row that is scrolled away, leaves nothing to
// search and gives false, so a negative check says something only for a cell that is in sight.
bool PassFrmHasColor(const QImage& Image, const QRect& Area, QColor Color) {
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Image.pixelColor(x, y).rgb() == Color.rgb()) return true;
    return false;
}

// The main window's image lists with known pictures: note icon 5 green,
// the table's private images red and its paper clip blue, the key of
// the cards magenta; restored afterwards.
struct PassFrmImages {
    // The lists are members, so they live as long as they are installed. The old pointers are read
    // by the member initialisers below, which run before the constructor's body replaces them.
    TImageList Notes{nullptr, QStringLiteral("NotesIL")};
    TImageList Table{nullptr, QStringLiteral("TableIL")};
    TImageList Buttons{nullptr, QStringLiteral("ButtonsIL")};
    TImageList* OldNotes = MainImageList(TMainImageList::NotesIL);
    TImageList* OldTable = MainImageList(TMainImageList::TableIL);
    TImageList* OldButtons = MainImageList(TMainImageList::ButtonsIL);
    PassFrmImages() {
        // Forty pictures cover the highest index used here, 34. The others are transparent, so
        // painting a wrong index leaves no colour and makes the test fail instead of passing by
        // accident.
        for (int i = 0; i < 40; ++i) {
            Notes.Add(PassFrmSolid(i == 5 ? QColor(0, 255, 0) : QColor(Qt::transparent)));
            Table.Add(PassFrmSolid(i == 3 || i == 34 ? QColor(255, 0, 0) : i == 33 ? QColor(0, 0, 255) : QColor(Qt::transparent)));
            Buttons.Add(PassFrmSolid(i == 28 ? QColor(255, 0, 255) : QColor(Qt::transparent)));
        }
        SetMainImageList(TMainImageList::NotesIL, &Notes);
        SetMainImageList(TMainImageList::TableIL, &Table);
        SetMainImageList(TMainImageList::ButtonsIL, &Buttons);
    }
    // The body of the destructor runs before the members are destroyed, so the program's lists are
    // back in place before the ones of the test go away.
    ~PassFrmImages() {
        SetMainImageList(TMainImageList::NotesIL, OldNotes);
        SetMainImageList(TMainImageList::TableIL, OldTable);
        SetMainImageList(TMainImageList::ButtonsIL, OldButtons);
    }
};

TEST_F(PassFrmTest, tableCellsDrawIconsAccessImagesClipsAndGridLines) {
    PassFrmImages images;
    // One entry has all three marks, private, icon 5 and a file, and the other has none. Each
    // colour is then looked for in both rows: found in the first it proves the mark is drawn,
    // missing in the second that it is drawn for a reason.
    const qint64 locked = NewEntry(QStringLiteral("Locked"), QStringLiteral("ann"), QString(), isPrivate);
    NewEntry(QStringLiteral("Plain"), QStringLiteral("bob"));
    {
        TPassEntryList list(*DB);
        list.Load(QString::number(locked));
        list.Get(0)->SetIconIndex(5);
        list.Get(0)->Store(false);
        TAttachmentList files(*DB, locked);
        TAttachment* a = files.AddNew();
        a->SetFileName(QStringLiteral("scan.txt"));
        a->SetAsString(QStringLiteral("x"));
        files.Store(false);
    }
    const quint32 gridBefore = Settings::Options::ShowGridLines.Get();
    const TColor colorBefore = Settings::Options::GridLinesColor.Get();
    Settings::Options::GridLinesColor = TColor(0x030201); // RGB(1, 2, 3)
    Settings::Options::ShowGridLines = 0;
    Open(2);
    // The two picture columns are added to the view as visible fields, wide enough at 60 px for a
    // 16 px picture to be painted whole.
    for (const qint32 id : {891, 892}) {
        TField* f = Form->FPassView->Fields().AddNew();
        f->SetidField(id);
        f->SetVisible(true);
        f->SetWidth(60);
    }
    Form->FPassView->Store();
    // The flag tells the next fill that the fields have changed, so it builds the columns anew.
    // The column numbers are asked for after the fill because they are not known before.
    TPasswordsForm::FieldsChanged = true;
    Form->LoadPassEntries(QString(), false);
    const int title = Model().ColumnOfField(801), status = Model().ColumnOfField(891), clip = Model().ColumnOfField(892);
    ASSERT_GE(status, 0);
    ASSERT_GE(clip, 0);
    const int lockedRow = RowOfTitle(QStringLiteral("Locked")), plainRow = RowOfTitle(QStringLiteral("Plain"));
    const auto cell = [&](int row, int column) { return Form->PassEntriesVT->visualRect(Model().index(row, column)); };
    QImage shot = Form->PassEntriesVT->viewport()->grab().toImage();
    EXPECT_TRUE(PassFrmHasColor(shot, cell(lockedRow, title), QColor(0, 255, 0)));
    EXPECT_FALSE(PassFrmHasColor(shot, cell(plainRow, title), QColor(0, 255, 0)));
    EXPECT_TRUE(PassFrmHasColor(shot, cell(lockedRow, status), QColor(255, 0, 0)));
    EXPECT_FALSE(PassFrmHasColor(shot, cell(plainRow, status), QColor(255, 0, 0)));
    EXPECT_TRUE(PassFrmHasColor(shot, cell(lockedRow, clip), QColor(0, 0, 255)));
    EXPECT_FALSE(PassFrmHasColor(shot, cell(plainRow, clip), QColor(0, 0, 255)));
    // The header shows the two images, not captions.
    EXPECT_TRUE(Model().headerData(status, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(Model().headerData(status, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    // Grid lines only with the option on for the passwords module.
    const QColor grid(1, 2, 3);
    // The area spans the unmarked row from the title to the paper clip column, so a line at any of
    // the cell borders in between counts.
    const QRect row = cell(plainRow, title).united(cell(plainRow, clip));
    EXPECT_FALSE(PassFrmHasColor(shot, row, grid));
    // The option holds one bit for each module, so the passwords' bit is set by shifting 1 by the
    // module's number. No new fill is made: the next painting has to read the option by itself.
    Settings::Options::ShowGridLines = 1u << miPasswords;
    shot = Form->PassEntriesVT->viewport()->grab().toImage();
    EXPECT_TRUE(PassFrmHasColor(shot, row, grid));
    Settings::Options::ShowGridLines = gridBefore;
    Settings::Options::GridLinesColor = colorBefore;
}

TEST_F(PassFrmTest, cardsDrawTheEntrysIconOrTheKey) {
    PassFrmImages images;
    const qint64 iconic = NewEntry(QStringLiteral("With icon"), QStringLiteral("ann"));
    NewEntry(QStringLiteral("Without"), QStringLiteral("bob"));
    {
        TPassEntryList list(*DB);
        list.Load(QString::number(iconic));
        list.Get(0)->SetIconIndex(5);
        list.Get(0)->Store(false);
    }
    Settings::Passwords::VerticalSplit = true;
    Settings::Passwords::VertEntryMode = true;
    Open(2);
    ASSERT_TRUE(Model().Card);
    const QImage shot = Form->PassEntriesVT->viewport()->grab().toImage();
    const auto card = [&](const QString& title) { return Form->PassEntriesVT->visualRect(Model().index(RowOfTitle(title), 0)); };
    // On a card the entry's icon takes the place of the key, so the first card must be green and
    // free of magenta. The second has no icon and falls back to the key.
    EXPECT_TRUE(PassFrmHasColor(shot, card(QStringLiteral("With icon")), QColor(0, 255, 0)));
    EXPECT_FALSE(PassFrmHasColor(shot, card(QStringLiteral("With icon")), QColor(255, 0, 255)));
    EXPECT_TRUE(PassFrmHasColor(shot, card(QStringLiteral("Without")), QColor(255, 0, 255)));
    // A card is two list rows high, the first one 4 px more.
    const int first = card(QStringLiteral("With icon")).height(), second = card(QStringLiteral("Without")).height();
    EXPECT_GT(std::max(first, second), 30);
}

TEST_F(PassFrmTest, theGroupsTreeDrawsIconsAndAccessImages) {
    PassFrmImages images;
    const qint64 a = NewEntry(QStringLiteral("A"));
    const qint64 plain = NewGroup(QStringLiteral("Plain"), {a});
    const qint64 secret = NewGroup(QStringLiteral("Secret"), {});
    {
        TPassGroupList list(*DB);
        list.Load(QString::number(secret));
        list.Get(0)->SetStatus(isPrivate);
        list.Get(0)->SetIconIndex(5);
        list.Get(0)->Store(false);
    }
    Settings::Passwords::ShowIcon = true;
    Open(1);
    const QImage shot = Form->GroupsVT->viewport()->grab().toImage();
    // The rectangle of a tree row begins behind the indentation, while pictures may also be
    // painted outside it. It is widened to the whole viewport, and the right edge is one less than
    // the width because it belongs to the rectangle.
    const auto row = [&](qint64 id) {
        QRect r = Form->GroupsVT->visualRect(Form->FGroups->NodeOfGroup(id));
        r.setLeft(0);
        r.setRight(Form->GroupsVT->viewport()->width() - 1);
        return r;
    };
    EXPECT_TRUE(PassFrmHasColor(shot, row(secret), QColor(255, 0, 0)));
    EXPECT_TRUE(PassFrmHasColor(shot, row(secret), QColor(0, 255, 0)));
    EXPECT_FALSE(PassFrmHasColor(shot, row(plain), QColor(255, 0, 0)));
    EXPECT_FALSE(PassFrmHasColor(shot, row(plain), QColor(0, 255, 0)));
    Settings::Passwords::ShowIcon.Reset();
}

TEST_F(PassFrmTest, theHeaderNumbersSecondarySortsAndTheFindMarksItsScope) {
    const qint64 a = NewEntry(QStringLiteral("A"), QStringLiteral("x"));
    NewEntry(QStringLiteral("B"), QStringLiteral("y"));
    Open(2);
    auto* header = dynamic_cast<TViewHeader*>(Form->PassEntriesVT->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->View(), Form->FPassView.get());
    const int user = Model().ColumnOfField(802);
    Form->PassEntriesVTHeaderClick(Model().ColumnOfField(801), Qt::NoModifier);
    // Control with a click adds the user as a second sort field instead of replacing the title.
    // The drawing of the sort's number is then expected for the second field and not for the
    // first.
    Form->PassEntriesVTHeaderClick(user, Qt::ControlModifier);
    EXPECT_TRUE(HeaderDrawQueryElements(user, *Form->FPassView));
    EXPECT_FALSE(HeaderDrawQueryElements(Model().ColumnOfField(801), *Form->FPassView));
    // The paint state: the find words, its scope and the icon offset.
    Form->FindCB->blockSignals(true);
    // The blanks around the word must be gone in the paint state, or the highlighting would look
    // for them in the cells. The text is set with the signals blocked, so the state changes by the
    // explicit UpdatePaintState alone.
    Form->FindCB->setText(QStringLiteral(" x "));
    Form->FindCB->blockSignals(false);
    Settings::Passwords::FindField = 802;
    Form->UpdatePaintState();
    EXPECT_EQ(Form->FPaint->FindText, QStringLiteral("x"));
    EXPECT_TRUE(Form->FPaint->Highlights(802));
    EXPECT_FALSE(Form->FPaint->Highlights(801));
    EXPECT_FALSE(Form->FPaint->HasIcons);
    TPassEntry* entry = Model().EntryAt(RowOfTitle(QStringLiteral("A")));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->idItem(), a);
    // Whether there is room for icons depends on the listed entries as a whole: one entry with an
    // icon is enough to turn HasIcons on. The state is worked out by UpdatePaintState and not by
    // setting the icon, hence the second call.
    entry->SetIconIndex(3);
    Form->UpdatePaintState();
    EXPECT_TRUE(Form->FPaint->HasIcons);
}

TEST_F(PassFrmTest, theGroupsTreeAddsAndRenamesInPlace) {
    Open(0);
    // A click on the add row opens its editor; Enter makes the group.
    const QRect addRow = Form->GroupsVT->visualRect(Form->FGroups->AddRowNode());
    QTest::mouseClick(Form->GroupsVT->viewport(), Qt::LeftButton, Qt::NoModifier, addRow.center());
    QLineEdit* editor = nullptr;
    // The editor opens by way of events after the click, so the test waits until a line edit has
    // the focus and keeps the pointer found by the last check.
    ASSERT_TRUE(WaitFor([&] {
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor != nullptr;
    }, 5000));
    EXPECT_TRUE(editor->text().isEmpty());
    QTest::keyClicks(editor, QStringLiteral("Travel"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Form->FGroups->Model().rowCount(Form->FGroups->AllEntriesNode()) == 1; }, 5000));
    const QModelIndex node = Form->FGroups->Model().index(0, 0, Form->FGroups->AllEntriesNode());
    TPassGroup* group = TPassGroupsTree::GroupOf(node);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Subject(), QStringLiteral("Travel"));
    // The new group is focused; renaming it in place stores the name, a
    // blank one keeps it.
    EXPECT_EQ(Form->GetFocusedGroup(), group);
    const qint64 id = group->idItem();
    // The second name consists of blanks and is expected to leave Trips, which the first pass
    // stored. The order of the two matters, as the blank name needs an earlier one to keep.
    for (const auto& [typed, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Trips"), QStringLiteral("Trips")}, {QStringLiteral("   "), QStringLiteral("Trips")}}) {
        // The node is asked for again by the group's id in each pass, because storing a name can
        // rebuild the tree and make an index kept from before invalid.
        const QModelIndex n = Form->FGroups->NodeOfGroup(id);
        ASSERT_TRUE(Form->GroupsVTEditing(n));
        Form->GroupsVT->setFocus();
        Form->GroupsVT->edit(n);
        ASSERT_TRUE(WaitFor([&] {
            editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor != nullptr;
        }, 5000));
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        TPassGroupList stored(*DB);
        stored.Load(QString::number(id));
        ASSERT_EQ(stored.Count(), 1);
        EXPECT_EQ(stored.Get(0)->Subject(), expected) << typed.toStdString();
    }
    // The all-entries node is never edited.
    EXPECT_FALSE(Form->GroupsVTEditing(Form->FGroups->AllEntriesNode()));
}

// The groups tree paints without asking the database for its counts; the
// counts of the shown nodes are read just after and painted then.
TEST_F(PassFrmTest, groupCountsAreReadAfterThePaintNotInIt) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    NewGroup(QStringLiteral("Work"), {a});
    Settings::Passwords::ShowCount = true;
    Open(2);
    const QModelIndex all = Form->FGroups->AllEntriesNode();
    const QModelIndex work = Form->FGroups->Model().index(0, 0, all);
    Form->GroupsVT->expand(all);
    QCoreApplication::processEvents();
    // The counter is atomic because the hook can be called from more than one thread. Two forms of
    // the statement are looked for, as entries and group members are counted by different columns.
    std::atomic<int> counted{0};
    SetSQLStepHookForTesting([&](const QString& line) {
        if (line.contains(QStringLiteral("count(idContact)"), Qt::CaseInsensitive) ||
            line.contains(QStringLiteral("count(idPassEntry)"), Qt::CaseInsensitive))
            ++counted;
    });
    Form->FGroups->ClearCounts();
    // This repaints at once, before it returns, so the zero on the next line speaks of the
    // painting itself. An update would paint later, in the event loop, where the reading of the
    // counts is allowed.
    Form->GroupsVT->viewport()->repaint();
    EXPECT_EQ(counted.load(), 0);
    EXPECT_EQ(Form->FGroups->StaticText(all, true), QString());
    // The wait runs the events in which the counts are read after the painting. Two statements are
    // expected in all, for the two nodes whose counts are on screen, and not one more for each
    // further painting.
    const bool painted = WaitFor([&] { return Form->FGroups->StaticText(all, true) == QStringLiteral("2"); });
    SetSQLStepHookForTesting({});
    ASSERT_TRUE(painted);
    EXPECT_EQ(counted.load(), 2);
    EXPECT_EQ(Form->FGroups->StaticText(work, true), QStringLiteral("1"));
}

TEST_F(PassFrmTest, theFirstShowingCountsTheGroupsOnlyOnceTheEntriesAreRead) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    NewGroup(QStringLiteral("Work"), {a});
    Settings::Passwords::ShowCount = true;
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    Form->UpdateData();
    // Counts read while the entries are still on their way, and after.
    std::atomic<int> early{0}, late{0};
    SetSQLStepHookForTesting([&](const QString& line) {
        if (QThread::currentThread() != qApp->thread() ||
            !line.contains(QStringLiteral("count(idPassEntry)"), Qt::CaseInsensitive))
            return;
        // Whether a count came too early is told by the entries: while the list is still empty the
        // reading is under way. The thread is checked first, so the window's list is looked at
        // from the main thread alone.
        ++(Form->FPassView->Entries().IsEmpty() ? early : late);
    });
    Form->show();
    const QModelIndex all = Form->FGroups->AllEntriesNode();
    // On the first showing the counts are held back until the entries are there. The painting that
    // follows must therefore leave them empty and must not start a count either.
    EXPECT_TRUE(Form->FGroups->CountsHeld());
    Form->GroupsVT->viewport()->repaint();
    EXPECT_EQ(Form->FGroups->StaticText(all, true), QString());
    const bool read = WaitFor([&] { return Form->GetEntryCount() == 2 && !TPasswordsForm::EntriesChanged; });
    const bool painted = read && WaitFor([&] { return Form->FGroups->StaticText(all, true) == QStringLiteral("2"); });
    SetSQLStepHookForTesting({});
    ASSERT_TRUE(painted);
    EXPECT_FALSE(Form->FGroups->CountsHeld());
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(late.load(), 1);
    // A later showing refreshes listed entries: the counts are not held.
    Form->hide();
    // The raised flag makes this showing refresh as well, but the entries from before are still
    // listed. The counts are held for an empty list and not for a refresh as such.
    TPasswordsForm::EntriesChanged = true;
    Form->show();
    EXPECT_FALSE(Form->FGroups->CountsHeld());
}

TEST_F(PassFrmTest, theCountHintFollowsTheContactsCountSetting) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    NewGroup(QStringLiteral("Work"), {a});
    SetLangTexts({{3268, QStringLiteral("Entries")}});
    const bool contactsBefore = Settings::Contacts::ShowCount;
    Settings::Passwords::ShowCount = true;
    Open(1);
    const QModelIndex node = Form->FGroups->Model().index(0, 0, Form->FGroups->AllEntriesNode());
    ASSERT_EQ(Form->FGroups->StaticText(node), QStringLiteral("1"));
    // The option is filled in the way the view does it for its delegate, with the widget, the font
    // and the row's rectangle. CountRect works the place of the number out from these, so leaving
    // one out would put the mouse position below beside the painted number.
    QStyleOptionViewItem option;
    option.initFrom(Form->GroupsVT);
    option.widget = Form->GroupsVT;
    option.font = Form->GroupsVT->font();
    option.rect = Form->GroupsVT->visualRect(node);
    const QRect count = Form->FGroupsDelegate->CountRect(option, node);
    ASSERT_FALSE(count.isEmpty());
    // The hint asks for the contacts' setting although the tree belongs to the passwords, whose
    // own ShowCount stays on throughout. With the contacts' setting on, it shows over the number
    // and not at the left end of the same row; with it off, it does not show at all.
    Settings::Contacts::ShowCount = true;
    EXPECT_EQ(Form->GroupsVTMouseMove(count.center()), QStringLiteral("Entries"));
    EXPECT_TRUE(Form->GroupsVTMouseMove(QPoint(option.rect.left() + 2, count.center().y())).isEmpty());
    Settings::Contacts::ShowCount = false;
    EXPECT_TRUE(Form->GroupsVTMouseMove(count.center()).isEmpty());
    Settings::Contacts::ShowCount = contactsBefore;
}

TEST_F(PassFrmTest, pickIconGivesEverySelectedEntryTheIconOrFetchesTheSiteIcon) {
    NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    NewEntry(QStringLiteral("C"));
    vexapasstest::AddBuiltInIcons(*Main);
    Open(3);
    // Starts as true so that the answer written by the helper can be seen: at first no address is
    // set for the entry, so the site's icon must not be offered and the value turns false. After
    // the address is set, the second picker has to offer it.
    bool offered = true;
    int fetched = 0;
    TPasswordsForm::OnFetchFavicon = [&](TPasswordsForm&) { ++fetched; };
    auto handled = vexapasstest::AnswerIconPicker(7, offered);
    // A is focused and B is added to the selection, while C is left out. The icon must reach both
    // selected entries and not just the focused one, which the reading from the database below
    // confirms.
    FocusRow(RowOfTitle(QStringLiteral("A")));
    Form->PassEntriesVT->selectionModel()->select(Model().index(RowOfTitle(QStringLiteral("B")), 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form->PickIconAction->trigger();
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(offered);
    TPassEntryList stored(*DB);
    stored.LoadAll();
    QStringList withIcon;
    for (qsizetype i = 0; i < stored.Count(); ++i)
        if (stored.Get(i)->IconIndex() == 7) withIcon << stored.Get(i)->GetFieldByID(801);
    withIcon.sort();
    EXPECT_EQ(withIcon, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Closed through the site-icon button: the fetch runs, nothing changes.
    Model().EntryAt(RowOfTitle(QStringLiteral("A")))->SetFieldByID(805, QStringLiteral("example.org"));
    handled = vexapasstest::AnswerIconPicker(-1, offered);
    FocusRow(RowOfTitle(QStringLiteral("A")));
    Form->PickIconExecute();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(offered);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(Model().EntryAt(RowOfTitle(QStringLiteral("A")))->IconIndex(), 7);
    // The hook is static and holds a local counter by reference, and the fixture's TearDown does
    // not clear it. It has to be taken off before the test ends.
    TPasswordsForm::OnFetchFavicon = nullptr;
}

TEST_F(PassFrmTest, aNarrowerPanelFitsTheColumnsIntoTheList) {
    const bool autoBefore = Settings::Options::AutoResizeColumns;
    Settings::Options::AutoResizeColumns = true;
    NewEntry(QStringLiteral("A"));
    Open(1);
    Form->resize(1400, 600);
    QCoreApplication::processEvents();
    const auto shown = [&] {
        int total = 0;
        for (int c = 0; c < Model().columnCount(); ++c)
            if (!Form->PassEntriesVT->isColumnHidden(c)) total += Form->PassEntriesVT->columnWidth(c);
        return total;
    };
    int total = 0;
    for (int size : Form->ListsPan->sizes()) total += size;
    // The sizes add up to the old total, 100 + (total - 101) + 1, so the splitter has no reason to
    // share out a difference. The first setting gives nearly everything to the entries, the second
    // leaves them 220.
    Form->ListsPan->setSizes({100, total - 101, 1});
    QCoreApplication::processEvents();
    const int wide = shown();
    Form->ListsPan->setSizes({total - 221, 220, 1});
    // The wait is for the panel to become narrow, with some room above the 220 asked for. The
    // columns are measured after that, and must both fit the viewport and be narrower together
    // than before.
    ASSERT_TRUE(WaitFor([&] { return Form->PassEntriesPan->width() <= 240; }, 5000));
    EXPECT_LE(shown(), Form->PassEntriesVT->viewport()->width());
    EXPECT_LT(shown(), wide);
    // The quick-add row follows the list's widths.
    for (int c = 0; c < Model().columnCount(); ++c)
        EXPECT_EQ(Form->PassEntriesAddNewVT->columnWidth(c), Form->PassEntriesVT->columnWidth(c)) << c;
    Settings::Options::AutoResizeColumns = autoBefore;
}

TEST_F(PassFrmTest, theGroupsTreeKeepsItsScrollOffsetForTheNextWindow) {
    // Sixty groups in a window 300 px high make sure that the tree can be scrolled at all. The
    // offset below is half of the range, so it differs from both ends, which a rebuilt tree might
    // show by default.
    for (int i = 0; i < 60; ++i) NewGroup(QStringLiteral("Group %1").arg(i, 2, 10, QChar(u'0')), {});
    // The offset is static and outlives the window, so one left by an earlier window would scroll
    // this one at its opening. It is set back to 0 at the end for the same reason.
    TPasswordsForm::GroupsListOffset = 0;
    Open(0);
    Form->resize(900, 300);
    QCoreApplication::processEvents();
    QScrollBar* bar = Form->GroupsVT->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    const int offset = bar->maximum() / 2;
    bar->setValue(offset);
    // A rebuild keeps it.
    Form->FGroups->LoadGroupsTree();
    EXPECT_EQ(bar->value(), offset);
    // So does the window made again.
    Form.reset();
    EXPECT_EQ(TPasswordsForm::GroupsListOffset, offset);
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 300);
    Form->UpdateData();
    Form->show();
    // The new tree can scroll this far only after it has been laid out with its rows, so the value
    // is waited for and not read straight after the showing.
    EXPECT_TRUE(WaitFor([&] { return Form->GroupsVT->verticalScrollBar()->value() == offset; }, 5000))
        << Form->GroupsVT->verticalScrollBar()->value();
    TPasswordsForm::GroupsListOffset = 0;
}

TEST_F(PassFrmTest, aCardsTitleLinkHintsOpensAndIsRemovedWhenDead) {
    const QString link = QStringLiteral("https://bank.example/login");
    const qint64 id = NewEntry(QStringLiteral("<a href=\"%1\">Bank</a> login").arg(link), QStringLiteral("ann"));
    Settings::Passwords::VerticalSplit = true;
    Settings::Passwords::VertEntryMode = true;
    Open(1);
    // The entry is the last node, as the quick-add placeholder comes before it. It is not looked
    // up by title, since the title is a piece of markup here.
    const QModelIndex node = Model().index(Model().NodeCount() - 1, 0);
    ASSERT_TRUE(node.isValid());
    const QRect card = Form->PassEntriesVT->visualRect(node);
    // The sum follows the card's layout up to where the title starts: its margins and the 16 px
    // picture. Unscaled that is 3 + 4 + 16 + 10 + 7 = 40 px. It has to change together with the
    // card's painting, or the point below misses the link.
    const int left = card.left() + 3 + ScaleByDPI(4) + ScaleByDPI(16) + ScaleByDPI(10) + 7;
    const int row = Form->PassEntriesVT->fontMetrics().height() + 5;
    const QPoint onLink(left + 2, card.top() + 1 + row / 2);
    EXPECT_EQ(Form->EntryLinkAt(node, onLink), link);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    EXPECT_EQ(Form->EntryHintAt(onLink, cursor), link);
    EXPECT_EQ(cursor, Qt::PointingHandCursor);
    // Beside the title: no link, the entry's text as the hint.
    const QPoint beside(card.right() - 10, onLink.y());
    EXPECT_TRUE(Form->EntryLinkAt(node, beside).isEmpty());
    EXPECT_TRUE(Form->EntryHintAt(beside, cursor).contains(QStringLiteral("ann")));
    EXPECT_EQ(cursor, Qt::ArrowCursor);
    // The link points nowhere and the user drops it: its text stays.
    QStringList opened;
    // The decision about a dead link comes back from the opening as an exception, and true means
    // the user wants the link removed. The window has to catch it, take the link out of the title
    // and store the entry. The hook is cleared in TearDown.
    TPasswordsForm::OpenLinkHook = [&](const QString& target) {
        opened << target;
        throw EDeadLinkDecision(true);
    };
    Form->PassEntriesVTClickAt(node, true, Form->EntryLinkAt(node, onLink));
    EXPECT_EQ(opened, QStringList{link});
    TPassEntryList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_FALSE(stored.Get(0)->GetFieldByID(801).contains(QStringLiteral("href")));
    EXPECT_TRUE(stored.Get(0)->GetFieldByID(801).contains(QStringLiteral("Bank")));
    // A card click beside the title opens nothing.
    opened.clear();
    Form->PassEntriesVTClickAt(Model().index(node.row(), 0), false, QString());
    EXPECT_TRUE(opened.isEmpty());
}

TEST(PassEntriesList, theLinkTargetsOfCells) {
    // In field 805 the whole cell leads to the address, and https is put in front when no scheme
    // is there, so a plain http address stays as it is. In field 802 an e-mail address becomes a
    // mailto link, while ordinary text gives no target. An empty value gives none even in field
    // 805.
    const struct {
        const char* Value;
        qint32 Field;
        bool OnText;
        const char* Target;
    } rows[] = {
        {"example.org", 805, true, "https://example.org"},
        {"example.org", 805, false, "https://example.org"},
        {"http://plain.example", 805, true, "http://plain.example"},
        {"https://safe.example/x", 805, false, "https://safe.example/x"},
        {"anna@example.org", 802, true, "mailto:anna@example.org"},
        {"no link here", 802, true, ""},
        {"", 805, true, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PassCellLinkTarget(QString::fromUtf8(r.Value), r.Field, r.OnText), QString::fromUtf8(r.Target))
            << r.Value << " " << r.OnText;
    // The mask has eight bullets whatever the password is, so the length of the real one cannot be
    // read from the list.
    EXPECT_EQ(PassMaskedText(), QString(8, QChar(0x2022)));
}

TEST(PassFilters, periodPresetsAndASecondClick) {
    // The time of day is part of the test: at 15:30 the presets must still start at midnight. For
    // 10 March, "today" runs from the 10th to the 11th at 0:00, and the last seven days from the
    // 3rd to the 11th, so today is covered whole.
    const TDateTime now = TDateTime::Encode(2026, 3, 10, 15, 30);
    const TDateTime today = TDateTime::EncodeDate(2026, 3, 10);
    const struct {
        int Preset;
        TDateTime After, Before;
    } rows[] = {
        {ppToday, today, double(today) + 1},
        {ppLast7, double(today) - 7, double(today) + 1},
        {ppLast30, double(today) - 30, double(today) + 1},
        {ppThisYear, TDateTime::EncodeDate(2026, 1, 1), double(today) + 1},
        {ppLastYear, TDateTime::EncodeDate(2025, 1, 1), TDateTime::EncodeDate(2026, 1, 1)},
    };
    for (const auto& r : rows) {
        TPassFilters f;
        // The presets get an empty dialog function, as they work out their period without asking.
        // True means the filter has changed, and the period found must lead back to the same
        // preset, or the menu would check the wrong item.
        ASSERT_TRUE(PassPeriodItemClick(f, r.Preset, now, {}));
        EXPECT_EQ(double(f.FModiFilterAfter), double(r.After)) << r.Preset;
        EXPECT_EQ(double(f.FModiFilterBefore), double(r.Before)) << r.Preset;
        EXPECT_EQ(PassCheckedPeriodPreset(f, now), r.Preset);
        // The checked preset clicked again clears the period.
        ASSERT_TRUE(PassPeriodItemClick(f, r.Preset, now, {}));
        EXPECT_FALSE(f.PeriodSet()) << r.Preset;
        EXPECT_EQ(PassCheckedPeriodPreset(f, now), -1);
    }
    // The custom item opens the dialog again, with today and tomorrow at first.
    TPassFilters f;
    int opened = 0;
    const auto dialog = [&opened, today](TDateTime& after, TDateTime& before) {
        ++opened;
        EXPECT_EQ(double(after), double(today));
        EXPECT_EQ(double(before), double(today) + 1);
        after = double(today) - 3;
        before = double(today) - 1;
        return true;
    };
    ASSERT_TRUE(PassPeriodItemClick(f, ppCustom, now, dialog));
    EXPECT_EQ(PassCheckedPeriodPreset(f, now), ppCustom);
    // A custom period is not cleared by a second click as a preset is: the dialog opens again.
    // Cancelling it gives false and leaves the dates as they were.
    EXPECT_FALSE(PassPeriodItemClick(f, ppCustom, now, [&opened](TDateTime&, TDateTime&) { ++opened; return false; }));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(PassCheckedPeriodPreset(f, now), ppCustom);
}

TEST(PassFilters, tagClicks) {
    const QStringList all = {QStringLiteral("home"), QStringLiteral("work"), FindUntaggedEntry};
    TPassFilters f;
    // Unchecking one while no filter is set shows every other one.
    PassTagItemClick(f, QStringLiteral("home"), true, all);
    EXPECT_EQ(f.FTagsFiltered, (QStringList{FindUntaggedEntry, QStringLiteral("work")}));
    EXPECT_FALSE(PassTagItemChecked(f, QStringLiteral("home")));
    EXPECT_TRUE(PassTagItemChecked(f, FindUntaggedEntry));
    // Checking the last unchecked one clears the filter.
    PassTagItemClick(f, QStringLiteral("home"), false, all);
    EXPECT_TRUE(f.FTagsFiltered.isEmpty());
    PassTagItemClick(f, QStringLiteral("work"), true, all);
    PassTagItemClick(f, QStringLiteral("home"), true, all);
    EXPECT_EQ(f.FTagsFiltered, QStringList{FindUntaggedEntry});
}

TEST(PassFilters, theCustomizedBarText) {
    SetLangTexts({{2004, QStringLiteral("Customized")}, {2006, QStringLiteral("private")}, {2034, QStringLiteral("tags")},
                  {2035, QStringLiteral("modified")}, {757, QStringLiteral("Attachments")}});
    TPassFilters f;
    EXPECT_EQ(PassCustomizedText(f, false), QStringLiteral("Customized"));
    EXPECT_FALSE(f.ViewIsCustomized(false));
    f.FHasAttachments = true;
    f.SetTags({QStringLiteral("x")});
    // The parts come in a fixed order, private, tags, attachments, although the attachments were
    // set first. Each is a link whose target is a plain key, independent of the translated
    // caption, so a click can be told apart in any language.
    EXPECT_EQ(PassCustomizedText(f, true),
              QStringLiteral("Customized: <a href=\"private\">private</a>, <a href=\"tags\">tags</a>, "
                             "<a href=\"attachments\">attachments</a>"));
    EXPECT_TRUE(f.ViewIsCustomized(false));
    // There is no fixture here to clean up, so the texts are cleared by hand and do not reach the
    // tests that run after this one.
    ClearLangTexts();
}

} // namespace

namespace {

using vexapasstest::PassFrmTest;

// The list's three layouts.
struct TPassLayoutCase {
    const char* Name;
    bool VerticalSplit;
    bool VertEntryMode;
};
// Cards need both settings on, which is why the two tables differ in VerticalSplit and share a
// VertEntryMode of false. Tests that run through these cases make a new window for each.
const TPassLayoutCase PassLayoutCases[] = {{"cards", true, true},
                                           {"table, details right", true, false},
                                           {"table, details below", false, false}};

TEST_F(PassFrmTest, onFirstOpeningTheEntriesShowAndTheQuickAddRowCoversOnlyItsPlaceholder) {
    NewEntry(QStringLiteral("Bank"));
    for (const TPassLayoutCase& c : PassLayoutCases) {
        Settings::Passwords::VerticalSplit = c.VerticalSplit;
        Settings::Passwords::VertEntryMode = c.VertEntryMode;
        // The undo stack is static and would otherwise pass from the window of the last layout to
        // the next. It is dropped before each new window is made.
        TPasswordsForm::PassUndoStack.reset();
        Open(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Form->PassEntriesAddNewVT->isVisible()) << c.Name;
        const int row = RowOfTitle(QStringLiteral("Bank"));
        ASSERT_GE(row, 0) << c.Name;
        // Rows in the list's own coordinates, where the quick-add row sits.
        QWidget* port = Form->PassEntriesVT->viewport();
        // Cell rectangles are given relative to the viewport, while the quick-add row is a child
        // placed in the list's own coordinates. The two differ by the header's height and the
        // frame, so the rows are mapped before they are compared. The width is that of the
        // viewport, as a cell covers its column alone.
        const auto rowRect = [&](int r) {
            const QRect cell = Form->PassEntriesVT->visualRect(Model().index(r, 0));
            return QRect(port->mapTo(Form->PassEntriesVT, QPoint(0, cell.top())), QSize(port->width(), cell.height()));
        };
        const QRect entry = rowRect(row);
        const QRect quickAdd = Form->PassEntriesAddNewVT->geometry();
        EXPECT_TRUE(port->geometry().contains(entry)) << c.Name;
        EXPECT_FALSE(quickAdd.intersects(entry)) << c.Name << ": the quick-add row hides the entry";
        ASSERT_TRUE(TPasswordsForm::IsAddNewNode(Model().index(0, 0))) << c.Name;
        EXPECT_EQ(quickAdd.top(), rowRect(0).top()) << c.Name;
        Form.reset();
        // The window goes first and its refresh threads are stopped after it, so that no result of
        // this layout arrives in the next pass.
        ModuleRefresh::StopRefreshThreads();
    }
}


TEST_F(PassFrmTest, aTitleTypedIntoTheQuickAddRowIsStoredWithEnterAndShownInEveryLayout) {
    for (const TPassLayoutCase& c : PassLayoutCases) {
        // The window of the last pass stored its entry in the same database, so the table is
        // emptied to let every layout start from nothing.
        Exec(QStringLiteral("delete from PASSENTRIES"));
        Settings::Passwords::VerticalSplit = c.VerticalSplit;
        Settings::Passwords::VertEntryMode = c.VertEntryMode;
        TPasswordsForm::PassUndoStack.reset();
        Open(0);
        QCoreApplication::processEvents();
        // A click on the row's title cell, typing where the focus then is, Enter.
        const int column = Form->FAddNewModel->Card ? 0 : Form->FAddNewModel->ColumnOfField(801);
        ASSERT_GE(column, 0) << c.Name;
        const QRect cell = Form->PassEntriesAddNewVT->visualRect(Form->FAddNewModel->index(0, column));
        QTest::mouseClick(Form->PassEntriesAddNewVT->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.Name;
        QTest::keyClicks(editor, QStringLiteral("Fresh"));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == 1; })) << c.Name;
        // The database is asked directly, as the entry showing up in the window does not prove by
        // itself that it was stored, or that it was stored just once.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PASSENTRIES where Subject='Fresh'")), 1) << c.Name;
        const int row = RowOfTitle(QStringLiteral("Fresh"));
        ASSERT_GE(row, 0) << c.Name;
        QCoreApplication::processEvents();
        QWidget* port = Form->PassEntriesVT->viewport();
        const QRect shown = Form->PassEntriesVT->visualRect(Model().index(row, 0));
        const QRect entry(port->mapTo(Form->PassEntriesVT, QPoint(0, shown.top())), QSize(port->width(), shown.height()));
        EXPECT_TRUE(port->geometry().contains(entry)) << c.Name;
        EXPECT_FALSE(Form->PassEntriesAddNewVT->geometry().intersects(entry)) << c.Name << ": hidden under the quick-add row";
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
    }
}

} // namespace

namespace {

using vexapasstest::PassFrmTest;

// The list's painting, noting each row the tree measures.
class TCountingEntriesDelegate : public TPassEntriesDelegate {
public:
    TCountingEntriesDelegate(TPassTreeView* Tree, TPassEntriesModel& Model)
        : TPassEntriesDelegate(Tree, {}, Model) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // A set of rows is kept and not a number of calls: the view may ask for the same row
        // repeatedly, and what matters is how many different rows it had to measure. The method is
        // const, so the set has to be mutable.
        Rows.insert(Index.row());
        return TPassEntriesDelegate::sizeHint(Option, Index);
    }
    mutable QSet<int> Rows;
};

TEST_F(PassFrmTest, aFirstOpenFillsTheListOnceAndNoOpenMeasuresEveryRow) {
    constexpr int Count = 400;
    {
        TPassEntryList list(*DB);
        // The entries are added to one list and stored together, which keeps the setup of 400 of
        // them short. Three digits keep the titles in the order of their numbers.
        for (int i = 0; i < Count; ++i) list.AddNew()->SetFieldByID(801, QStringLiteral("Entry %1").arg(i, 3, 10, QChar(u'0')));
        list.Store(false);
    }
    // As the main window opens a module: shown (which starts the refresh),
    // then asked for its data.
    Form = std::make_unique<TPasswordsForm>();
    Form->resize(900, 600);
    // The counting delegate has to be in place before the showing to see the first measurements.
    // It takes over the paint state of the window's own delegate, because it is made with an empty
    // one and would otherwise draw without what UpdatePaintState provides.
    auto* counting = new TCountingEntriesDelegate(Form->PassEntriesVT, Model());
    counting->Paint = static_cast<TPassEntriesDelegate*>(Form->FListDelegate)->Paint;
    Form->PassEntriesVT->setItemDelegate(counting);
    Form->show();
    Form->UpdateData();
    // Until the refresh brings the entries the list holds the quick-add
    // placeholder alone.
    EXPECT_EQ(Model().FillsTotal, 1);
    EXPECT_EQ(Model().NodeCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return Form->GetEntryCount() == Count && !TPasswordsForm::EntriesChanged; }));
    QCoreApplication::processEvents();
    // The entries are placed once, each row made once.
    EXPECT_EQ(Model().FillsTotal, 2);
    // 400 entries and the placeholder make 401 rows. The total stays at 401 through the later
    // opening too, which shows that the refill used the rows again. A quarter of the entries, 100,
    // is far above what the window can show and far below measuring them all.
    EXPECT_EQ(Model().RowsInsertedTotal, Count + 1);
    EXPECT_EQ(Model().RowsRemovedTotal, 0);
    EXPECT_LT(counting->Rows.size(), Count / 4) << "rows measured by the first open";
    // A later open fills the same rows again, once; the tree measures only
    // the rows it shows.
    Form->hide();
    // Emptied while the window is hidden, so the rows counted afterwards come from the second
    // opening. The set must then not be empty, which proves that the delegate is still being
    // asked.
    counting->Rows.clear();
    Form->show();
    Form->UpdateData();
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().FillsTotal, 3);
    EXPECT_EQ(Model().RowsInsertedTotal, Count + 1);
    EXPECT_EQ(Model().RowsRemovedTotal, 0);
    EXPECT_FALSE(counting->Rows.isEmpty());
    EXPECT_LT(counting->Rows.size(), Count / 4) << "rows measured by a later open";
    EXPECT_EQ(Form->GetEntryCount(), Count);
}

TEST_F(PassFrmTest, aRefillKeepsEachLayoutsRowHeightsAndAHeldRowFollowsItsEntry) {
    NewEntry(QStringLiteral("Alpha"));
    NewEntry(QStringLiteral("Beta"));
    NewEntry(QStringLiteral("Gamma"));
    for (const TPassLayoutCase& c : PassLayoutCases) {
        Settings::Passwords::VerticalSplit = c.VerticalSplit;
        Settings::Passwords::VertEntryMode = c.VertEntryMode;
        Settings::Passwords::QuickAdd = true;
        TPasswordsForm::PassUndoStack.reset();
        Open(3);
        const bool card = c.VerticalSplit && c.VertEntryMode;
        ASSERT_EQ(Model().Card, card) << c.Name;
        // The row height comes from the program's metrics if they give one, and otherwise from the
        // font with 5 px added. The expected heights below are all built on this number.
        const int row = ProgramRowMetrics().ListRow > 0 ? ProgramRowMetrics().ListRow
                                                        : Form->PassEntriesVT->fontMetrics().height() + 5;
        // The placeholder, a card and a table row, the first row 2 px
        // lower (a first card 4 px).
        const auto expectHeights = [&](const char* step) {
            QCoreApplication::processEvents();
            for (int r = 0; r < Model().NodeCount(); ++r) {
                const bool placeholder = Model().Node(r).Mark != 0;
                // With a row of 20 px and no scaling, the placeholder in row 0 is 20 + 4 + 1 + 2 =
                // 27 px, a card 41 and a table row 20. Without the placeholder an entry comes
                // first: a card then has 45 and a table row 22. So the extra must move to another
                // row when the placeholder comes or goes, and a refill must not keep heights by
                // row number.
                int expected = placeholder ? row + ScaleByDPI(4) + 1 : (card ? 2 * row + 1 : row);
                if (r == 0) expected += card && !placeholder ? 4 : 2;
                EXPECT_EQ(Form->PassEntriesVT->visualRect(Model().index(r, 0)).height(), expected)
                    << c.Name << ", " << step << ", row " << r;
            }
        };
        expectHeights("first fill");
        Form->LoadPassEntries(QString(), false);
        expectHeights("reload");
        Settings::Passwords::QuickAdd = false;
        Form->LoadPassEntries(QString(), false);
        ASSERT_FALSE(TPasswordsForm::IsAddNewNode(Model().index(0, 0))) << c.Name;
        expectHeights("without the quick-add row");
        Settings::Passwords::QuickAdd = true;
        Form->LoadPassEntries(QString(), false);
        ASSERT_TRUE(TPasswordsForm::IsAddNewNode(Model().index(0, 0))) << c.Name;
        expectHeights("with the quick-add row again");
        // An index held on a row follows its entry through a refill and
        // lets go once the entry is no longer listed.
        const QPersistentModelIndex held(Model().index(RowOfTitle(QStringLiteral("Beta")), 0));
        // Row 0 is the placeholder and row 1 Alpha, so Beta sits in row 2. When the find drops
        // Alpha it must move to row 1, although the fill reuses rows and could just as well have
        // left the index on the row that now shows Gamma.
        ASSERT_EQ(held.row(), 2) << c.Name;
        Form->FindCB->setText(QStringLiteral("Beta||Gamma"));
        Form->ApplyFind();
        ASSERT_EQ(Titles(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")})) << c.Name;
        EXPECT_EQ(held.row(), 1) << c.Name;
        expectHeights("found");
        Form->FindCB->setText(QStringLiteral("Gamma"));
        Form->ApplyFind();
        ASSERT_EQ(Titles(), QStringList{QStringLiteral("Gamma")}) << c.Name;
        // Beta is no longer listed, so the index has to become invalid. Pointing to the reused row
        // would hand its holder the entry Gamma in place of Beta.
        EXPECT_FALSE(held.isValid()) << c.Name;
        expectHeights("found one");
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
    }
}

} // namespace

// The groups tree opens at its stored width; the entries list takes the rest
// of the lists, whichever way the pane is split.
TEST_F(PassFrmTest, theGroupsTreeOpensAtItsStoredWidth) {
    const int groupsBefore = Settings::Layout::PassGroupsWidth;
    const int widthBefore = Settings::Layout::PassWidth;
    const bool splitBefore = Settings::Passwords::VerticalSplit;
    for (const bool paneRight : {true, false}) {
        Settings::Passwords::VerticalSplit = paneRight;
        Settings::Layout::PassGroupsWidth = 180;
        Settings::Layout::PassWidth = 500;
        Open(0);
        ASSERT_TRUE(WaitFor([&] { return Form->GroupsVT->width() > 0; }));
        const QList<int> sizes = Form->ListsPan->sizes();
        // The stored 180 holds for both ways of splitting, whereas PassWidth is the width of the
        // lists beside the details. With the details below, the lists span the window, so the 500
        // are checked for the first pass alone.
        EXPECT_NEAR(sizes.value(0), 180, 2) << paneRight;
        EXPECT_GE(sizes.value(1), 100) << paneRight;
        if (paneRight) EXPECT_NEAR(Form->ListsPan->width(), 500, 4);
        Form.reset();
    }
    Settings::Layout::PassGroupsWidth = groupsBefore;
    Settings::Layout::PassWidth = widthBefore;
    Settings::Passwords::VerticalSplit = splitBefore;
}

namespace {

using vexapasstest::PassFrmTest;

class TPassFrmTestNoticeHold : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Returning true ends the event here and the window does not hear that a refresh is done.
        // The result stays where it is until the test calls WMSyncFinished. All other events pass
        // through.
        if (int(Event->type()) == ModuleRefresh::WM_REFRESHDONE) return true;
        return QObject::eventFilter(Watched, Event);
    }
};

// What the window holds on screen once the events after a change ran. A
// merge that moves another entry under the focus shows that entry's
// details a quarter second later, and the details pane settles its scroll
// bar over a chain of posted layouts: the screen is read once that showing
// ran and the screen stays the same from one pass of the events to the
// next. A part never painted again stays as it was and still differs from
// a full paint.
QImage PassFrmTestScreen(TPasswordsForm& Window) {
    QApplication::processEvents();
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return !Window.ShowPassEntryTimer->isActive(); }, vexatest::HangBoundMs));
    // Without a screen there is nothing to read, and a null image is returned. Callers have to
    // check for it, since two null images would compare as equal.
    QScreen* screen = Window.screen();
    if (!screen) return QImage();
    QApplication::processEvents();
    // The pixels are taken from the screen and not by grabbing the widget, because a grab paints
    // the widget anew and would hide a part that the merge forgot to paint.
    QImage shown = screen->grabWindow(Window.winId()).toImage();
    QElapsedTimer clock;
    clock.start();
    // Three equal comparisons in a row are needed, and any difference starts the count again, so a
    // pause between two steps of a layout is not taken for its end. The clock bounds the loop if
    // the picture does not come to rest, as with a blinking cursor.
    for (int same = 0; same < 3 && clock.elapsed() < vexatest::HangBoundMs;) {
        QApplication::processEvents();
        const QImage next = screen->grabWindow(Window.winId()).toImage();
        same = next == shown ? same + 1 : 0;
        shown = next;
    }
    return shown;
}

// A merge by rows paints again only what it changed (the moved rows, the
// counts beside the groups, the scroll bar when it moves): what the window
// then shows is what a paint of all of it shows.
TEST_F(PassFrmTest, aMergeByRowsLeavesOnScreenWhatAFullPaintShows) {
    const bool showCount = Settings::Passwords::ShowCount;
    Settings::Passwords::ShowCount = true;
    std::vector<qint64> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(NewEntry(QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0'))));
    // The members are chosen by place: the first two entries are in sight at the top and the last
    // one is scrolled out of sight. Deleting one of either kind has to change the count beside the
    // group.
    const qint64 work = NewGroup(QStringLiteral("Work"), {ids[0], ids[1], ids[59]});
    Open(60);
    PassFrmTestScreen(*Form);
    ASSERT_GT(Form->PassEntriesVT->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(Form->PassEntriesVT->verticalScrollBar()->isVisible());
    TPassEntryList& entries = Form->FPassView->Entries();
    const auto remove = [this](qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        list.DeleteItems(QString::number(id), false, false);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        int Shown;
        QString AllCount, WorkCount;
    };
    // The cases run on from each other: 60 entries become 61, 62, 61, 60 and stay at 60 for the
    // rename, while Work goes 3, 3, 2, 1, 1. New entries are in no group, so the first two leave
    // Work alone.
    const TCase cases[] = {
        {"a new entry in sight", [&] { NewEntry(QStringLiteral("Art")); }, 61, QStringLiteral("61"), QStringLiteral("3")},
        {"a new entry out of sight", [&] { NewEntry(QStringLiteral("Zoo")); }, 62, QStringLiteral("62"),
         QStringLiteral("3")},
        {"a member in sight deleted", [&] { remove(ids[0]); }, 61, QStringLiteral("61"), QStringLiteral("2")},
        {"a member out of sight deleted", [&] { remove(ids[59]); }, 60, QStringLiteral("60"), QStringLiteral("1")},
        {"an entry renamed in place", [&] {
             TPassEntryList list(*DB);
             list.Load(QString::number(ids[1]));
             list.Get(0)->SetFieldByID(801, QStringLiteral("Entry 01 renamed"));
             list.Store(false);
         }, 60, QStringLiteral("60"), QStringLiteral("1")},
    };
    // The counts are known and shown before the first merge.
    ASSERT_TRUE(WaitFor([&] {
        return Form->FGroups->StaticText(Form->FGroups->AllEntriesNode(), true) == QStringLiteral("60") &&
               Form->FGroups->StaticText(Form->FGroups->NodeOfGroup(work), true) == QStringLiteral("3");
    }));
    Form->GroupsVT->viewport()->update();
    // The window merges when the test says: the notices of the changes,
    // which would merge (and paint) on their own, are held back.
    TPassFrmTestNoticeHold hold;
    // Installed after the counts are shown, so that the opening runs undisturbed. Qt drops a
    // filter object by itself when it is destroyed, so the window can outlive it.
    Form->installEventFilter(&hold);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The screen is brought to rest before the change, so that leftovers of the last pass are
        // not mistaken for something the merge painted.
        PassFrmTestScreen(*Form);
        c.Change();
        ASSERT_TRUE(PassFrmTestChangeArrived(entries));
        const int fills = Model().FillsTotal;
        Form->WMSyncFinished();
        EXPECT_EQ(Model().FillsTotal, fills);
        EXPECT_EQ(Form->GetEntryCount(), c.Shown);
        EXPECT_EQ(Form->FGroups->StaticText(Form->FGroups->AllEntriesNode(), true), c.AllCount);
        EXPECT_EQ(Form->FGroups->StaticText(Form->FGroups->NodeOfGroup(work), true), c.WorkCount);
        const QImage merged = PassFrmTestScreen(*Form);
        ASSERT_FALSE(merged.isNull());
        // Every widget is marked for painting, which gives the picture a full paint would produce
        // from the same state. A difference from the picture before means that the merge changed
        // something without having it painted.
        for (QWidget* w : Form->findChildren<QWidget*>()) w->update();
        Form->update();
        const QImage full = PassFrmTestScreen(*Form);
        EXPECT_TRUE(merged == full) << "a part the merge changed was not painted again";

    }
    Settings::Passwords::ShowCount = showCount;
}

// A merge by rows keeps the user on the entry they are on: a row that comes
// or goes above it, or an entry whose new title moves it past, leaves the
// focus, the selection, the pane and the entries in sight where they were.
TEST_F(PassFrmTest, aMergeByRowsKeepsTheFocusedEntryTheSelectionThePaneAndTheScroll) {
    std::vector<qint64> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(NewEntry(QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0'))));
    Open(60);
    TPassEntryList& entries = Form->FPassView->Entries();
    QScrollBar& scroll = *Form->PassEntriesVT->verticalScrollBar();
    const auto remove = [this](qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        list.DeleteItems(QString::number(id), false, false);
    };
    const auto rename = [this](qint64 id, const QString& title) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        list.Get(0)->SetFieldByID(801, title);
        list.Store(false);
    };
    const auto topTitle = [this] {
        // The first entry row in sight (the quick-add row may lead).
        QApplication::processEvents();
        // The walk starts at a point just inside the list and goes down until it meets an entry,
        // so a quick-add row on top is stepped over. If there is none, the empty string makes the
        // caller's assertion fail.
        for (QModelIndex i = Form->PassEntriesVT->indexAt(QPoint(2, 2)); i.isValid(); i = Form->PassEntriesVT->indexBelow(i))
            if (Model().Node(i.row()).Mark == 0) return Model().Node(i.row()).Entry->GetFieldByID(801);
        return QString();
    };
    struct TCase {
        const char* Name;
        int Focused;  // the entry the user is on
        int Scrolled; // the entry at the top of the list before the change
        std::function<void()> Change;
    };
    // The second round (by a fill) takes its own entries.
    bool byFill = false;
    // An entry deleted or renamed in the first round cannot serve again in the second, so each
    // case names two: one for the merge by rows and one for the fill.
    const auto pick = [&byFill](int first, int second) { return byFill ? second : first; };
    // The entries used as focus and as top, 00, 25, 30, 35, 40, 50 and 59, are left alone by all
    // the cases, so they can be found by title in both rounds. A Scrolled of -1 stands for a list
    // at its very start, where the new first entry is expected to come into sight.
    const TCase cases[] = {
        {"a new entry above, in sight", 0, -1, [&] { NewEntry(byFill ? QStringLiteral("Aa") : QStringLiteral("Art")); }},
        {"a new entry above, out of sight", 30, 25, [&] { NewEntry(byFill ? QStringLiteral("Bee") : QStringLiteral("Bat")); }},
        {"an entry above deleted", 30, 25, [&] { remove(ids[size_t(pick(2, 3))]); }},
        {"an entry in sight above deleted", 30, 25, [&] { remove(ids[size_t(pick(27, 28))]); }},
        {"an entry from below renamed to above", 40, 35,
         [&] { rename(ids[size_t(pick(55, 56))], byFill ? QStringLiteral("Ape") : QStringLiteral("Ant")); }},
        {"an entry from above renamed to below", 40, 35,
         [&] { rename(ids[size_t(pick(5, 6))], byFill ? QStringLiteral("Zeta") : QStringLiteral("Zoo")); }},
        {"a new entry above the last one, focused", 59, 50,
         [&] { NewEntry(byFill ? QStringLiteral("Cow") : QStringLiteral("Cat")); }},
    };
    TPassFrmTestNoticeHold hold;
    Form->installEventFilter(&hold);
    // Each change merged by rows, then again through the fill a merge falls
    // back to (a change of the groups asks for one).
    for (const bool fill : {false, true})
    for (const TCase& c : cases) {
        byFill = fill;
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(byFill ? "by a fill" : "by rows");
        const QString title = QStringLiteral("Entry %1").arg(c.Focused, 2, 10, QLatin1Char('0'));
        const int row = RowOfTitle(title);
        ASSERT_GE(row, 0);
        FocusRow(row);
        // The neighbour below is selected as well, or the one above when the focus is on the last
        // row. A merge that restored the focus alone would lose this second entry.
        Form->PassEntriesVT->selectionModel()->select(Model().index(row + 1 < Model().NodeCount() ? row + 1 : row - 1, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString selected = Form->GetPassSelection(false);
        ASSERT_EQ(selected.split(u',').size(), 2);
        if (c.Scrolled >= 0) {
            Form->PassEntriesVT->scrollTo(Model().index(RowOfTitle(QStringLiteral("Entry %1").arg(c.Scrolled, 2, 10, QLatin1Char('0'))), 0),
                                          QAbstractItemView::PositionAtTop);
        } else {
            scroll.setValue(0);
        }
        // The pane is filled at once here and not through its timer, so the next line can check
        // that it shows the focused entry before anything changes.
        Form->ShowPassEntry(false);
        ASSERT_EQ(Form->FDetails->FPassNewLblText, title);
        const QString top = topTitle();
        ASSERT_FALSE(top.isEmpty());
        c.Change();
        ASSERT_TRUE(PassFrmTestChangeArrived(entries));
        const int fills = Model().FillsTotal;
        // A change of the groups can alter which entries belong in the list, so the merge gives up
        // working row by row and fills. Raising the flag right before WMSyncFinished sends the
        // same change down that other way.
        if (byFill) TPasswordsForm::GroupsChanged = true;
        Form->WMSyncFinished();
        // (A removal alone takes its rows out without a fill either way.)
        if (!byFill) EXPECT_EQ(Model().FillsTotal, fills);
        ASSERT_TRUE(Form->GetFocusedPassEntry());
        EXPECT_EQ(Form->GetFocusedPassEntry()->GetFieldByID(801), title);
        EXPECT_EQ(Form->GetPassSelection(false), selected);
        // The pane's timer runs as it would.
        ASSERT_TRUE(WaitFor([&] { return !Form->ShowPassEntryTimer->isActive(); }));
        QApplication::processEvents();
        EXPECT_EQ(Form->FDetails->FPassNewLblText, title);
        // The id is checked besides the title because it is what the window itself remembers as
        // shown, and it must agree with the entry that has the focus.
        EXPECT_EQ(TPasswordsForm::LastShownPassEntryID, Form->GetFocusedPassEntry()->idItem());
        // A list at its start shows a row that comes first; a scrolled one
        // keeps the entry at its top.
        EXPECT_EQ(topTitle(), c.Scrolled >= 0 ? top : byFill ? QStringLiteral("Aa") : QStringLiteral("Art")) << "the list kept its place";
    }
}

} // namespace
