// The categories worker in a run of two computers sharing one cloud folder.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Category.h"
#include "core/settings/Folders.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/framework/tests/InterleavingTable.h"

using namespace vexatest;
using namespace CloudSync;

namespace {

// Two program databases play two computers whose categories meet in one table on the loopback
// server. A test edits a side through its category list, or rewrites the table by hand, then runs
// SyncA or SyncB and compares the stored lists with the table read back. Last-changed stamps
// decide between two versions of a category, so the tests set the clock themselves and place edits
// in minutes after this base. Later parts stop or disturb a run at a checkpoint, replay the shared
// interleavings table over the same helpers, and read the run's log.
const TDateTime CatBase = TDateTime::Encode(2026, 3, 2, 9, 0, 0);
TDateTime CatAt(int Minutes) {
    return TDateTime(CatBase.Value() + Minutes / 1440.0);
}

class CategoriesTest : public CloudSyncTest {
protected:
    // The base SetUp has to come first: it empties the worker registry and creates Server, so a
    // worker registered before it would be lost and a folder could not be added.
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(CatBase);
        RegisterCategoriesWorker();
        // The events kind starts the categories worker beside these.
        RegisterFakes({cwTemplates, cwCalendars, cwTasks});
        Server->AddFolder(QStringLiteral("/c"));
        // Both profiles carry the same address, which is what makes the two databases share a
        // table. Their ids belong to different databases, so ProfileA goes with *DB and ProfileB
        // with Second().
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/c"), ItemTypeBit(itTask));
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/c"), ItemTypeBit(itTask));
    }
    // The address has a path without remote.php, so the program folder lies directly below that
    // path, /c.
    QString TablePath() const { return QStringLiteral("/c/VexaPlanner/Categories.csv"); }
    // Gives the run's error text, empty after a run without error. Run waits for the thread to
    // finish, so the database and the table can be read as soon as this returns.
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }
    std::vector<std::unique_ptr<TWDCategory>> Table() const { return ReadCategories(Server->Content(TablePath())); }
    // The pointer is borrowed from Rows. Keep the vector in a variable while using it; a row taken
    // from a temporary Table() would dangle after the statement.
    const TWDCategory* Row(const std::vector<std::unique_ptr<TWDCategory>>& Rows, qint32 ID) const {
        for (const auto& r : Rows)
            if (r->ID == ID) return r.get();
        return nullptr;
    }
    // Ids are returned instead of a count, so a test can check both that one row is left and which
    // one it is.
    QStringList RowsNamed(const QString& Name) const {
        QStringList ids;
        for (const auto& r : Table())
            if (r->Name == Name) ids << QString::number(r->ID);
        return ids;
    }
    // Replaces the whole file, as another computer's upload would, without a run. Stamps are
    // written as the caller set them, so a changed row needs a new LastChanged to count as newer.
    void WriteTable(const std::vector<std::unique_ptr<TWDCategory>>& Rows) {
        std::vector<const TWDCategory*> rows;
        for (const auto& r : Rows) rows.push_back(r.get());
        Server->AddFile(TablePath(), WriteCategories(rows));
    }
    // Loads a fresh list for the edit and stores it at once, so Change works on what the last run
    // stored and not on an older copy.
    static void Edit(TDB& Db, const std::function<void(TCategoryList&)>& Change) {
        TCategoryList list(Db);
        list.Load(CategoryTypeBit(ctCategory));
        Change(list);
        list.Store(false);
    }
    static QStringList Named(TDB& Db, const QString& Name) {
        TCategoryList list(Db);
        list.Load(CategoryTypeBit(ctCategory));
        QStringList ids;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetName() == Name) ids << QString::number(list.Get(i)->idCategory());
        return ids;
    }
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(CategoriesTest, builtInCategoriesTravelByIdWithAnEmptyNameUntilEdited) {
    Edit(*DB, [](TCategoryList& L) { L.FindCategory(2)->SetName(QStringLiteral("Renamed")); });
    ASSERT_EQ(SyncA(), QString());
    const auto rows = Table();
    const TWDCategory* unedited = Row(rows, 1);
    ASSERT_TRUE(unedited);
    EXPECT_TRUE(unedited->Name.isEmpty());
    // The fixed stamp of 2001 is older than an edit made at the test clock of 2026, so an unedited
    // built-in cannot outrank a renamed one.
    EXPECT_EQ(FormatICalDateTime(unedited->LastChanged), QStringLiteral("20010101"));
    ASSERT_TRUE(Row(rows, 2));
    EXPECT_EQ(Row(rows, 2)->Name, QStringLiteral("Renamed"));
    // B gets the edited name by id; its built-ins pair without duplicates.
    TDateTime::SetClockForTesting(CatAt(10));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(Named(Second(), QStringLiteral("Renamed")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(Table().size(), rows.size());
    // A newer empty name on the server clears a stored local name.
    Edit(Second(), [](TCategoryList& L) { L.FindCategory(3)->SetName(QStringLiteral("Mine")); });
    auto changed = Table();
    for (auto& r : changed)
        if (r->ID == 3) {
            r->Name.clear();
            // B's own rename was made with the clock at minute 10, so minute 30 makes the emptied
            // row the newer version; the run then follows at minute 40.
            r->LastChanged = CatAt(30);
        }
    WriteTable(changed);
    TDateTime::SetClockForTesting(CatAt(40));
    ASSERT_EQ(SyncB(), QString());
    TCategoryList list(Second());
    list.Load(CategoryTypeBit(ctCategory));
    ASSERT_TRUE(list.FindCategory(3));
    // Checks just that the old text is gone from the stored name, which leaves open what a cleared
    // name is stored as.
    EXPECT_FALSE(list.FindCategory(3)->StoredName().contains(QStringLiteral("Mine")));
}

// Each computer makes its own Golf before B has ever synchronized, so there is no pairing to go by
// and the name has to match them. Otherwise B would end with two categories and the table with two
// rows.
TEST_F(CategoriesTest, sameNamedUserCategoriesPairOnTheFirstRun) {
    Edit(*DB, [](TCategoryList& L) { L.AddNew()->SetName(QStringLiteral("Golf")); });
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(CatAt(1));
    Edit(Second(), [](TCategoryList& L) { L.AddNew()->SetName(QStringLiteral("Golf")); });
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(Named(Second(), QStringLiteral("Golf")).size(), 1);
    EXPECT_EQ(RowsNamed(QStringLiteral("Golf")).size(), 1);
}

// A run stopped after its commit: a category that came from the table is
// stored with its pairing, and the next run makes no second one.
TEST_F(CategoriesTest, aRunStoppedAfterItsCommitKeepsTheImportedCategoryPaired) {
    Edit(*DB, [](TCategoryList& L) { L.AddNew()->SetName(QStringLiteral("Chess")); });
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(CatAt(1));
    // Counts B's stored pairings whose local record is a category named Chess. The list is loaded
    // anew on each call: 0 would mean the category was stored without its pairing, 2 that it was
    // paired twice.
    const auto pairs = [this] {
        TSyncInfoList S(Second(), stOwnCloud);
        S.Load(ProfileB, CloudLayout::Table(CloudLayout::ckCategories).SubKey);
        qsizetype n = 0;
        for (qsizetype i = 0; i < S.Count(); ++i)
            if (Named(Second(), QStringLiteral("Chess")).contains(QString::number(S.Get(i)->idLocalRecord()))) ++n;
        return n;
    };
    // Terminating through the manager ends the whole run, not just the worker that reached the
    // checkpoint.
    TBaseOwnCloudThread::CheckpointHook() = [](TBaseOwnCloudThread& W, int Step) {
        if (Step == 7) W.ThreadManager().Terminate();
    };
    // The error is not looked at, since this run is cut off on purpose; what counts is what it
    // left in the database.
    SyncB();
    // The hook is shared by all runs, so it must go before the next SyncB, which would be stopped
    // at the same step.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_EQ(Named(Second(), QStringLiteral("Chess")).size(), 1);
    EXPECT_EQ(pairs(), 1);
    TDateTime::SetClockForTesting(CatAt(2));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(Named(Second(), QStringLiteral("Chess")).size(), 1);
    EXPECT_EQ(RowsNamed(QStringLiteral("Chess")).size(), 1);
    EXPECT_EQ(pairs(), 1);
}

TEST_F(CategoriesTest, aFirstRunMatchFromVexaStillTakesAServerCopyThatIsNewer) {
    TDateTime::SetClockForTesting(CatAt(60));
    Edit(*DB, [](TCategoryList& L) {
        TCategory* c = L.AddNew();
        c->SetName(QStringLiteral("Gym"));
        c->SetColor(111);
    });
    ASSERT_EQ(SyncA(), QString());
    // The clock goes back so that B's Gym is stamped at minute 0 and A's at minute 60. The later
    // run then meets an older local copy with colour 222 and a newer server copy with colour 111.
    TDateTime::SetClockForTesting(CatBase);
    Edit(Second(), [](TCategoryList& L) {
        TCategory* c = L.AddNew();
        c->SetName(QStringLiteral("Gym"));
        c->SetColor(222);
    });
    {
        TThreadParamList list(Second());
        TThreadParam* p = LoadProfile(list, ProfileB);
        // The direction favours the program's side, yet the expected colour is the server's 111:
        // for a pair found by name on the first run the newer stamp decides.
        p->SetDirection(sdFromVexa);
        p->Store(false);
    }
    TDateTime::SetClockForTesting(CatAt(70));
    ASSERT_EQ(SyncB(), QString());
    TCategoryList list(Second());
    list.Load(CategoryTypeBit(ctCategory));
    const qsizetype gym = list.IndexOfCategory(QStringLiteral("Gym"));
    ASSERT_GE(gym, 0);
    EXPECT_EQ(list.Get(gym)->Color(), 111);
}

TEST_F(CategoriesTest, theFirstRowOfANameWinsAndTheServerKeepsAtMostAHundred) {
    std::vector<std::unique_ptr<TWDCategory>> rows;
    for (int i = 1; i <= 101; ++i) {
        auto r = std::make_unique<TWDCategory>();
        r->ID = 1000 + i;
        // The second row repeats N1, so the 101 rows hold 100 different names: N1 and N3 to N101.
        // Their ids run from 1001 to 1101, and the N1 that must survive is 1001.
        r->Name = i == 2 ? QStringLiteral("N1") : QStringLiteral("N%1").arg(i);
        r->LastChanged = CatBase;
        rows.push_back(std::move(r));
    }
    // No run has made the program folder yet, so the test adds it before placing the table there.
    Server->AddFolder(QStringLiteral("/c/VexaPlanner"));
    WriteTable(rows);
    TDateTime::SetClockForTesting(CatAt(1));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(RowsNamed(QStringLiteral("N1")), QStringList{QStringLiteral("1001")});
    EXPECT_EQ(Named(*DB, QStringLiteral("N1")).size(), 1);
    // Row 101 is the 101st distinct entry after the duplicate was dropped: kept.
    EXPECT_EQ(RowsNamed(QStringLiteral("N101")).size(), 1);
    // The vector still holds the first 101 rows, duplicate included, and not what A's run left on
    // the server. With this one there are 102 rows and 101 different names, so N102 is the one
    // beyond a hundred.
    rows.push_back(std::make_unique<TWDCategory>());
    rows.back()->ID = 1200;
    rows.back()->Name = QStringLiteral("N102");
    rows.back()->LastChanged = CatBase;
    WriteTable(rows);
    TDateTime::SetClockForTesting(CatAt(2));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_TRUE(RowsNamed(QStringLiteral("N102")).isEmpty());
    EXPECT_TRUE(Named(Second(), QStringLiteral("N102")).isEmpty());
    // A row near the limit did arrive, so the table was cut at its end and not refused as a whole.
    EXPECT_EQ(Named(Second(), QStringLiteral("N100")).size(), 1);
}

namespace {

// A missing category gives -1, which differs from the colours the tests use, so it shows up as a
// failed comparison.
qint32 ColorOf(TDB& Db, const QString& Name) {
    TCategoryList list(Db);
    list.Load(CategoryTypeBit(ctCategory));
    const qsizetype i = list.IndexOfCategory(Name);
    return i < 0 ? -1 : list.Get(i)->Color();
}

// The function returns void because ASSERT_GE leaves it with a plain return. A missing name
// therefore fails the test here, but the caller carries on.
void SetColorOf(TDB& Db, const QString& Name, qint32 Color) {
    TCategoryList list(Db);
    list.Load(CategoryTypeBit(ctCategory));
    const qsizetype i = list.IndexOfCategory(Name);
    ASSERT_GE(i, 0);
    list.Get(i)->SetColor(Color);
    list.Store(false);
}

} // namespace

// The user recolours the category in the program while the run holds the
// other computer's colour for it: the edit stays, and the next runs send it on.
TEST_F(CategoriesTest, aCategoryEditedWhileTheRunHoldsTheTablesChangeKeepsTheEdit) {
    const QString name = QStringLiteral("Chess");
    Edit(*DB, [&](TCategoryList& L) {
        TCategory* c = L.AddNew();
        c->SetName(name);
        c->SetColor(1);
    });
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(ColorOf(Second(), name), 1);
    TDateTime::SetClockForTesting(CatAt(60));
    SetColorOf(*DB, name, 2);
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(CatAt(120));
    // Colour 1 is the common start, 2 is A's change at minute 60, and 3 is set on B during its run
    // at minute 120. The helper moves the clock on 5 seconds first, so 3 has the latest stamp.
    const auto edited = EditDuringRun<TCategoriesSyncThread>(5, Second().DatabaseName(),
                                                             [&](TDB& Other) { SetColorOf(Other, name, 3); });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Shows that the checkpoint was reached; without it a run that skipped the edit would look
    // like one that lost it.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(ColorOf(Second(), name), 3);
    // Two more runs are needed to carry the edit over: B sends colour 3 to the table, then A takes
    // it from there.
    TDateTime::SetClockForTesting(CatAt(180));
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(CatAt(240));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(ColorOf(*DB, name), 3);
    EXPECT_EQ(ColorOf(Second(), name), 3);
}

namespace {

// The interleavings table over the categories worker and the cloud folder's
// table: user categories (ids of 100 and more) by name on both sides.
class CategoriesInterleavingTest : public CategoriesTest,
                                   public ::testing::WithParamInterface<interleavings::TCase> {
protected:
    // Turns the table's abstract steps into real ones: local steps change computer A's database,
    // remote steps rewrite the CSV file directly, and B takes no part.
    class TTableDriver : public interleavings::TDriver {
    public:
        explicit TTableDriver(CategoriesInterleavingTest& Test) : F(Test) {}
        void AddLocal(const QString& Name) override {
            Edit(*F.DB, [&](TCategoryList& L) { L.AddNew()->SetName(Name); });
        }
        void RenameLocal(const QString& From, const QString& To) override {
            Edit(*F.DB, [&](TCategoryList& L) {
                const qsizetype i = L.IndexOfCategory(From);
                ASSERT_GE(i, 0);
                L.Get(i)->SetName(To);
            });
        }
        // Does not go through Edit, because DeleteCategory is called on the list without a Store
        // after it.
        void DeleteLocal(const QString& Name) override {
            TCategoryList list(*F.DB);
            list.Load(CategoryTypeBit(ctCategory));
            const qsizetype i = list.IndexOfCategory(Name);
            ASSERT_GE(i, 0);
            list.DeleteCategory(list.Get(i)->idCategory(), false);
        }
        void AddRemote(const QString& Name) override {
            auto rows = F.Table();
            auto r = std::make_unique<TWDCategory>();
            // Numbers from 5000 up count as user categories for Remote and Named, which leave out
            // ids below 100.
            r->ID = 5000 + qint32(rows.size());
            r->Name = Name;
            r->LastChanged = TDateTime::Now();
            rows.push_back(std::move(r));
            F.WriteTable(rows);
        }
        void RenameRemote(const QString& From, const QString& To) override {
            auto rows = F.Table();
            TWDCategory* row = Named(rows, From);
            ASSERT_NE(row, nullptr);
            row->Name = To;
            // The row keeps its id and gets the current test time, so the run meets a newer
            // version of the same row.
            row->LastChanged = TDateTime::Now();
            F.WriteTable(rows);
        }
        void DeleteRemote(const QString& Name) override {
            auto rows = F.Table();
            TWDCategory* row = Named(rows, Name);
            ASSERT_NE(row, nullptr);
            // Compares addresses, not names, so exactly the found row goes even if another has the
            // same name. The pointer is dead after this.
            std::erase_if(rows, [&](const std::unique_ptr<TWDCategory>& R) { return R.get() == row; });
            F.WriteTable(rows);
        }
        QString Sync(int&) override { return F.SyncA(); }
        // Built-ins, with ids below 100, are left out and the names are sorted, as in Remote, so
        // the two lists can be compared directly. A doubled name stays in twice and is noticed.
        QStringList Local() override {
            TCategoryList list(*F.DB);
            list.Load(CategoryTypeBit(ctCategory));
            QStringList names;
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list.Get(i)->idCategory() >= 100) names << list.Get(i)->GetName();
            names.sort();
            return names;
        }
        QStringList Remote() override {
            QStringList names;
            for (const auto& r : F.Table())
                if (r->ID >= 100) names << r->Name;
            names.sort();
            return names;
        }
        // Moves the clock on by 60 seconds, written as 60/86400 of a day, so that edits before and
        // after a tick get different stamps.
        void Tick() override { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0)); }
        bool ListsConflicts() const override { return false; }

    private:
        static TWDCategory* Named(std::vector<std::unique_ptr<TWDCategory>>& Rows, const QString& Name) {
            for (auto& r : Rows)
                if (r->ID >= 100 && r->Name == Name) return r.get();
            return nullptr;
        }
        CategoriesInterleavingTest& F;
    };
};

} // namespace

TEST_P(CategoriesInterleavingTest, nothingIsLostOrDoubled) {
    TTableDriver driver(*this);
    interleavings::RunCase(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, CategoriesInterleavingTest, ::testing::ValuesIn(interleavings::Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The pass's own lines (start, counts, end) go to the run's log with the
// worker's, in the order the steps come.
TEST_F(CategoriesTest, theRunLogHoldsThePassLinesInStepOrder) {
    TempFolder logs;
    const QString oldLogs = LogsDir;
    const bool oldFull = Settings::Sync::FullLogs.Get();
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs = true;
    Edit(*DB, [](TCategoryList& L) { L.AddNew()->SetName(QStringLiteral("Golf")); });
    // The error is kept and asserted after the log settings are put back, because a failing ASSERT
    // returns at once and would leave them changed for later tests.
    const QString error = SyncA();
    LogsDir = oldLogs;
    Settings::Sync::FullLogs = oldFull;
    ASSERT_EQ(error, QString());
    const QString text = QString::fromUtf8(RunLogsText(logs.Path()));
    qsizetype at = 0;
    for (const char* line : {"SyncCategories", "CDCategories.Count 0", "Categories.Count ", "SyncInfo.Count 0",
                             "New local ", "CopyCategory10 ", "StoreCDCategories ", "SyncCategories OK"}) {
        const qsizetype next = text.indexOf(QString::fromLatin1(line), at);
        EXPECT_GE(next, 0) << line << "\n" << text.left(2000).toStdString();
        // The next search starts at this match, which checks the order. A line that is not found
        // leaves the position alone, so the remaining ones are still looked for.
        if (next >= 0) at = next;
    }
}
