// The reconciliation scheme on to-do lists: two program databases (two
// computers) sharing one cloud folder on the loopback WebDAV server, the
// lists worker run as the run's first worker.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "sync/davsync/CloudTables.h"

#include <QBuffer>
#include <algorithm>
#include <map>

using namespace vexatest;
using namespace CloudSync;

namespace {

// The fixture's clock starts here and moves only when a case sets it, so which of two changes is
// later depends on the case and not on the machine.
const TDateTime Base = TDateTime::Encode(2026, 3, 2, 9, 0, 0);
// TDateTime counts in days, so the offset is turned into a fraction of one: At(1, 4) is 64 / 86400
// of a day after Base, 09:01:04.
TDateTime At(int Minutes, int Seconds = 0) {
    return TDateTime(Base.Value() + (Minutes * 60 + Seconds) / 86400.0);
}

// *DB stands for computer A and Second() for computer B. A case changes the lists in one database,
// runs that side's pass and then compares the names in the database with the names in the server's
// table.
class ReconcileTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(Base);
        RegisterFakes({cwTemplates}, [](TFakeWorker& W) {
            // Taken before the lists are read, so an edit saved after the load is not dated
            // earlier than loadTime and can still be told from what this pass has seen.
            const TDateTime loadTime = TDateTime::Now();
            auto db = W.CreateDB();
            TToDoListInfoList lists(*db);
            lists.Load();
            TSyncInfoList pairs(*db, TSyncType(W.ThreadParam().SyncType()));
            // The lists' pairings are kept per profile under the kind -2. Pairings() and the cases
            // that look at pairings load with the same number.
            pairs.Load(W.idDevice(), -2);
            W.SyncTreeInfos(lists, pairs, QStringLiteral("ToDoLists.csv"), loadTime);
        });
        UseFolder(QStringLiteral("c0"));
    }

    // A cloud folder of its own for each case, with a profile per computer.
    void UseFolder(const QString& Name, TSyncDirection DirectionB = sd2Way, bool DeleteB = true) {
        // Only the cloud side starts empty. Lists that earlier rounds of a case left in the two
        // databases also go to the new folder, which is why looping cases give each round a name
        // prefix of its own.
        Folder = QStringLiteral("/") + Name;
        Server->AddFolder(Folder);
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + Folder, 0);
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + Folder, 0, QStringLiteral("pw"), DirectionB,
                              DeleteB);
    }
    // The settings are stored in the database because a run is given only the profile's id. They
    // count from the next SyncA or SyncB.
    void SetDirection(TDB& Db, qint32 id, TSyncDirection Direction, bool DeleteItems) {
        TThreadParamList list(Db);
        TThreadParam* p = LoadProfile(list, id);
        p->SetDirection(Direction);
        p->SetDeleteItems(DeleteItems);
        p->Store(false);
    }
    QString TablePath() const { return Folder + QStringLiteral("/VexaPlanner/ToDoLists.csv"); }

    // An empty text means the run reported no error. A cancelled pass returns an empty text too,
    // so success alone does not prove that anything was synchronised.
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }

    static void AddList(TDB& Db, const QString& Name) {
        TToDoListInfoList lists(Db);
        lists.Load();
        lists.AddNew()->SetName(Name);
        lists.Store(false);
    }
    // Set the clock before calling this: when both sides have changed a list, the times of the
    // changes decide which name stays.
    static void Rename(TDB& Db, const QString& From, const QString& To) {
        TToDoListInfoList lists(Db);
        lists.Load();
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == From) lists.Get(i)->SetName(To);
        lists.Store(false);
    }
    static void Delete(TDB& Db, const QString& Name) {
        TToDoListInfoList lists(Db);
        lists.Load();
        // Runs backwards so that a deleted list does not shift the ones still to be visited. Every
        // list with the name goes, not just the first.
        for (qsizetype i = lists.Count() - 1; i >= 0; --i)
            if (lists.Get(i)->GetName() == Name) lists.DeleteItem(lists.Get(i), false, false);
    }
    // The names with the prefix, sorted.
    static QStringList Names(TDB& Db, const QString& Prefix = QString()) {
        TToDoListInfoList lists(Db);
        lists.Load();
        // Equal names are kept, so a list that was copied or imported twice shows up as an extra
        // entry in the comparison.
        QStringList names;
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName().startsWith(Prefix)) names << lists.Get(i)->GetName();
        names.sort();
        return names;
    }
    // Parses what lies on the server at this moment, so the result shows what a run really
    // uploaded and not what a worker holds in memory.
    std::vector<std::unique_ptr<TWDTreeInfo>> Table() const {
        QBuffer buffer;
        buffer.setData(Server->Content(TablePath()));
        buffer.open(QIODevice::ReadOnly);
        return ReadTreeInfos(buffer);
    }
    QStringList TableNames(const QString& Prefix = QString()) const {
        QStringList names;
        for (const auto& r : Table())
            if (r->Name.startsWith(Prefix)) names << r->Name;
        names.sort();
        return names;
    }
    // Puts a table on the server without a run, as if another computer had sent it. The raw
    // pointers are only borrowed for the call; Rows keeps ownership.
    void WriteTable(const std::vector<std::unique_ptr<TWDTreeInfo>>& Rows) {
        std::vector<const TWDTreeInfo*> rows;
        for (const auto& r : Rows) rows.push_back(r.get());
        Server->AddFile(TablePath(), WriteTreeInfos(rows));
    }
    static qsizetype Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList pairs(Db, stOwnCloud);
        pairs.Load(Profile, -2);
        return pairs.Count();
    }

    QString Folder;
    // Each id belongs to one database: ProfileA to *DB, ProfileB to Second(). UseFolder replaces
    // both.
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(ReconcileTest, tableFileHasTheBOMASeparatorAfterEveryFieldAndCRLF) {
    TWDTreeInfo r;
    r.ID = 7;
    r.LastChanged = UnchangedBuiltInDate;
    // The name holds the separator and quotes, so the field must be quoted as a whole and each
    // inner quote doubled: a;"b" becomes "a;""b""".
    r.Name = QStringLiteral("a;\"b\"");
    r.Color = 255;
    r.IsPrivate = true;
    EXPECT_EQ(WriteTreeInfos({&r}), QByteArray("\xEF\xBB\xBFID;LastChanged;Name;Color;IsPrivate;ReadOnly;\r\n"
                                               "7;20010101;\"a;\"\"b\"\"\";255;1;0;\r\n"));
    // Outside text: no BOM, columns in another order, ReadOnly missing, a
    // non-numeric id and an unparsable date read as 0.
    QBuffer in;
    // Columns are found by their header name and not by position: the 5 stands second in its row
    // and must still end up in ID. The unknown Extra column is passed over.
    in.setData("Name;ID;LastChanged;IsPrivate;Extra;\r\nX;abc;never;1;z;\r\nY;5;20260302T080000Z;0;;\r\n");
    in.open(QIODevice::ReadOnly);
    const auto rows = ReadTreeInfos(in);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->ID, 0);
    EXPECT_EQ(rows[0]->LastChanged.Value(), 0.0);
    EXPECT_TRUE(rows[0]->IsPrivate);
    EXPECT_FALSE(rows[0]->ReadOnly);
    EXPECT_EQ(rows[1]->ID, 5);
    // Written out again, the date must give the same UTC text it was read from.
    EXPECT_EQ(FormatICalDateTime(rows[1]->LastChanged), QStringLiteral("20260302T080000Z"));
}

// B has two lists named X-Work and the cloud has one. Only one twin can take the cloud record, the
// other goes up as a record of its own, and X-Home is imported. Both sides therefore end with
// three names.
TEST_F(ReconcileTest, firstRunsPairEqualNamesTheLastLocalTwinFirstAndImportTheRest) {
    AddList(*DB, QStringLiteral("X-Home"));
    AddList(*DB, QStringLiteral("X-Work"));
    ASSERT_EQ(SyncA(), QString());
    // Every table was made by an upload of a new file.
    EXPECT_EQ(TableNames(QStringLiteral("X-")), (QStringList{QStringLiteral("X-Home"), QStringLiteral("X-Work")}));
    qint64 workID = 0;
    for (const auto& r : Table())
        if (r->Name == QLatin1String("X-Work")) workID = r->ID;
    TDateTime::SetClockForTesting(At(1));
    AddList(Second(), QStringLiteral("X-Work"));
    AddList(Second(), QStringLiteral("X-Work"));
    // The loop below has no break, so the last match in load order is the one that stays.
    qint64 lastTwin = 0;
    {
        TToDoListInfoList lists(Second());
        lists.Load();
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == QLatin1String("X-Work")) lastTwin = lists.Get(i)->idItem();
    }
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(Names(Second(), QStringLiteral("X-")),
              (QStringList{QStringLiteral("X-Home"), QStringLiteral("X-Work"), QStringLiteral("X-Work")}));
    EXPECT_EQ(TableNames(QStringLiteral("X-")),
              (QStringList{QStringLiteral("X-Home"), QStringLiteral("X-Work"), QStringLiteral("X-Work")}));
    TSyncInfoList pairs(Second(), stOwnCloud);
    pairs.Load(ProfileB, -2);
    // The later twin's pairing must lead to the record A uploaded. If the earlier twin had taken
    // it, the names checked above would look just the same.
    const qsizetype row = pairs.IndexOfSyncInfo(lastTwin, true);
    ASSERT_GE(row, 0);
    EXPECT_EQ(pairs.Get(row)->idRecord(), workID);
    // Nothing changed: a second pass writes no table.
    Server->ClearRecords();
    TDateTime::SetClockForTesting(At(2));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_TRUE(Server->RecordsOf("PUT").empty());
}

TEST_F(ReconcileTest, changesTravelByDirectionAndTheLaterChangeWinsBothWays) {
    // With chBoth, A renames at minute 10 and B at minute 20, so B's change is the later one.
    enum TChange { chNeither, chLocal, chRemote, chBoth };
    // L is the first name, R is A's rename and B is B's own. With sdFromVexa the local side wins:
    // after chRemote the table already says R, and B's pass puts L back. With sdToVexa the table
    // wins: after chBoth B ends up with R although its own rename is later. Only sd2Way goes by
    // time.
    const struct {
        TSyncDirection Direction;
        TChange Change;
        const char* Local; // B's name afterwards
        const char* Table; // the table's name afterwards
    } cases[] = {
        {sd2Way, chNeither, "L", "L"},     {sd2Way, chLocal, "B", "B"},     {sd2Way, chRemote, "R", "R"},
        {sd2Way, chBoth, "B", "B"},        {sdFromVexa, chNeither, "L", "L"}, {sdFromVexa, chLocal, "B", "B"},
        {sdFromVexa, chRemote, "L", "L"},  {sdFromVexa, chBoth, "B", "B"},  {sdToVexa, chNeither, "L", "L"},
        {sdToVexa, chLocal, "L", "L"},     {sdToVexa, chRemote, "R", "R"},  {sdToVexa, chBoth, "R", "R"},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        // Lists of earlier cases stay in both databases, so names are compared by prefix. The dash
        // keeps case 1 from matching the lists of case 11.
        const QString tag = QStringLiteral("%1-").arg(n);
        UseFolder(QStringLiteral("case%1").arg(n));
        TDateTime::SetClockForTesting(Base);
        AddList(*DB, tag + u'L');
        ASSERT_EQ(SyncA(), QString());
        TDateTime::SetClockForTesting(At(1));
        ASSERT_EQ(SyncB(), QString());
        // Set only after a first two-way pass, so each case starts with L paired on both sides and
        // the direction is tested on changes alone.
        SetDirection(Second(), ProfileB, c.Direction, true);
        if (c.Change == chRemote || c.Change == chBoth) {
            TDateTime::SetClockForTesting(At(10));
            Rename(*DB, tag + u'L', tag + u'R');
            ASSERT_EQ(SyncA(), QString());
        }
        if (c.Change == chLocal || c.Change == chBoth) {
            TDateTime::SetClockForTesting(At(20));
            Rename(Second(), tag + u'L', tag + u'B');
        }
        // Later than both renames, so the pass under test sees them as past changes.
        TDateTime::SetClockForTesting(At(30));
        ASSERT_EQ(SyncB(), QString());
        EXPECT_EQ(Names(Second(), tag), QStringList{tag + QLatin1String(c.Local)}) << n;
        EXPECT_EQ(TableNames(tag), QStringList{tag + QLatin1String(c.Table)}) << n;
    }
}

TEST_F(ReconcileTest, aRemoteChangeWithinFiveSecondsOfThePairingIsNoChange) {
    AddList(*DB, QStringLiteral("T-L"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(1));
    ASSERT_EQ(SyncB(), QString());
    // The pairing dates from At(1) and the clock stays there. A record changed at 09:01:04 lies
    // within the tolerance and B keeps T-L; one changed at 09:01:06 lies beyond it and its name is
    // taken over.
    for (const auto& [seconds, expected] : {std::pair{4, "T-L"}, std::pair{6, "T-New"}}) {
        auto rows = Table();
        for (auto& r : rows)
            if (r->Name.startsWith(QLatin1String("T-"))) {
                r->Name = QStringLiteral("T-New");
                // Writing the row directly lets the case choose the change time to the second.
                r->LastChanged = At(1, seconds);
            }
        WriteTable(rows);
        ASSERT_EQ(SyncB(), QString());
        EXPECT_EQ(Names(Second(), QStringLiteral("T-")), QStringList{QString::fromLatin1(expected)}) << seconds;
    }
}

TEST_F(ReconcileTest, deletionsFollowDeleteItemsAndAServerDeletedListIsNeverUploadedAgain) {
    AddList(*DB, QStringLiteral("D-Gone"));
    AddList(*DB, QStringLiteral("D-Also"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(1));
    ASSERT_EQ(SyncB(), QString());
    // Deleted on A and so on the server.
    TDateTime::SetClockForTesting(At(2));
    // A's own pass at minute 2 carries these deletions to the server; B still has both lists and
    // their pairings.
    Delete(*DB, QStringLiteral("D-Gone"));
    Delete(*DB, QStringLiteral("D-Also"));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_TRUE(TableNames(QStringLiteral("D-")).isEmpty());
    // B without DeleteItems keeps its copy and does not upload it.
    SetDirection(Second(), ProfileB, sd2Way, false);
    // The second pass matters: if the first one forgot that the lists had been paired, they would
    // now look like new local lists and be uploaded again.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(SyncB(), QString());
        EXPECT_EQ(Names(Second(), QStringLiteral("D-")), (QStringList{QStringLiteral("D-Also"), QStringLiteral("D-Gone")}));
        EXPECT_TRUE(TableNames(QStringLiteral("D-")).isEmpty());
    }
    // With DeleteItems the deletion reaches B.
    SetDirection(Second(), ProfileB, sd2Way, true);
    // The deletion still arrives although two passes went by without it, so those passes must not
    // have settled the matter.
    ASSERT_EQ(SyncB(), QString());
    EXPECT_TRUE(Names(Second(), QStringLiteral("D-")).isEmpty());
}

TEST_F(ReconcileTest, oneWayDeletionsRemoveWhatOnlyTheOtherSideHas) {
    AddList(*DB, QStringLiteral("O-Server"));
    ASSERT_EQ(SyncA(), QString());
    // B has not met this folder yet, so O-Local and O-Server are both unpaired when its one-way
    // pass starts. O-Local goes up, while O-Server is removed from the table and not imported.
    AddList(Second(), QStringLiteral("O-Local"));
    // sdFromVexa with DeleteItems: the server-only record goes.
    SetDirection(Second(), ProfileB, sdFromVexa, true);
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(TableNames(QStringLiteral("O-")), QStringList{QStringLiteral("O-Local")});
    EXPECT_EQ(Names(Second(), QStringLiteral("O-")), QStringList{QStringLiteral("O-Local")});
    // sdToVexa with DeleteItems on A: its unpaired local list goes.
    AddList(*DB, QStringLiteral("O-OnlyA"));
    // The opposite direction: now the table rules, so a list that exists only on A is deleted
    // there and not uploaded.
    SetDirection(*DB, ProfileA, sdToVexa, true);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_TRUE(Names(*DB, QStringLiteral("O-OnlyA")).isEmpty());
}

TEST_F(ReconcileTest, aCancelAtAnyCheckCommitsNothingAndWritesNeitherTableNorPairings) {
    // Step 3 checks once per pairing; a first pass has none.
    for (int step : {2, 5, 6, 7}) {
        UseFolder(QStringLiteral("cancel%1").arg(step));
        const QString tag = QStringLiteral("C%1-").arg(step);
        AddList(*DB, tag + QStringLiteral("A"));
        ASSERT_EQ(SyncA(), QString());
        AddList(Second(), tag + QStringLiteral("B"));
        // Compared byte for byte after a stop before step 7, so even a table rewritten with the
        // same rows in another form would be noticed.
        const QByteArray before = Server->Content(TablePath());
        const QStringList namesBefore = Names(Second(), tag);
        // The hook is shared by the runs of the whole process. It must be cleared before the next
        // SyncB, or that pass would be cancelled as well.
        TBaseOwnCloudThread::CheckpointHook() = [step](TBaseOwnCloudThread& W, int Step) {
            if (Step == step) W.ThreadManager().Terminate();
        };
        EXPECT_EQ(SyncB(), QString());
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
        // A stop after the table went up keeps the lists and the pairing
        // of every one: the one that came from the table and those sent.
        EXPECT_EQ(Names(Second(), tag), (step < 7 ? namesBefore : QStringList{tag + u'A', tag + u'B'})) << step;
        // Counts all names with a C and not just this tag, because the lists of earlier rounds are
        // paired in the new folder too. At step 7 that makes 8: C2, C5, C6 and C7, each with an A
        // and a B.
        EXPECT_EQ(Pairings(Second(), ProfileB), step < 7 ? 0 : Names(Second(), QStringLiteral("C")).size()) << step;
        // At step 7 the upload is already done, so the table may differ from before.
        if (step < 7) EXPECT_EQ(Server->Content(TablePath()), before) << step;
        // The next pass pairs by name: no record twice (a stop after the
        // table was written included).
        ASSERT_EQ(SyncB(), QString());
        EXPECT_EQ(TableNames(tag), (QStringList{tag + u'A', tag + u'B'})) << step;
        EXPECT_EQ(Names(Second(), tag), (QStringList{tag + u'A', tag + u'B'})) << step;
    }
}

TEST_F(ReconcileTest, anEditMadeDuringAPassTravelsOnTheNextPass) {
    // Both computers have the list from the same moment: the first pass of
    // B pairs them by name without copying and writes a new pairing row.
    AddList(*DB, QStringLiteral("U-L"));
    AddList(Second(), QStringLiteral("U-L"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(1));
    bool edited = false;
    TBaseOwnCloudThread::CheckpointHook() = [&](TBaseOwnCloudThread&, int Step) {
        // The flag keeps the edit to one time, should a check of step 5 come again.
        if (Step != 5 || edited) return;
        edited = true;
        // The user edits after the pass loaded its lists.
        TDateTime::SetClockForTesting(At(3));
        // A connection of its own to B's database file, like that of the program running beside
        // the synchronisation. The lists the worker has already loaded do not see the edit.
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(Second().DatabaseName());
        Rename(other, QStringLiteral("U-L"), QStringLiteral("U-Edited"));
    };
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(edited);
    // This pass still works with the name it loaded. The edit dates from At(3), after the load at
    // At(1); a pairing dated too late could hide it from the next pass, and U-Edited would not go
    // up.
    EXPECT_EQ(TableNames(QStringLiteral("U-")), QStringList{QStringLiteral("U-L")});
    TDateTime::SetClockForTesting(At(4));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(TableNames(QStringLiteral("U-")), QStringList{QStringLiteral("U-Edited")});
}

// The pass holds the other computer's rename for a list the user renames
// here meanwhile: the user's name stays, and the next pass sends it.
TEST_F(ReconcileTest, aListRenamedDuringAPassThatHoldsTheRemoteRenameKeepsTheUsersName) {
    AddList(*DB, QStringLiteral("V-L"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(1));
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(At(10));
    Rename(*DB, QStringLiteral("V-L"), QStringLiteral("V-Remote"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(20));
    // Step 5 comes after the lists were loaded and before they are stored. The edit is dated
    // minute 20, later than A's rename at minute 10, so the remote name must not overwrite it.
    const auto edited = EditDuringRun<TFakeWorker>(5, Second().DatabaseName(), [](TDB& Other) {
        Rename(Other, QStringLiteral("V-L"), QStringLiteral("V-Local"));
    });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Without this check the case could pass with no edit having taken place.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Names(Second(), QStringLiteral("V-")), QStringList{QStringLiteral("V-Local")});
    TDateTime::SetClockForTesting(At(40));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(TableNames(QStringLiteral("V-")), QStringList{QStringLiteral("V-Local")});
    TDateTime::SetClockForTesting(At(50));
    // The last leg: A's own rename to V-Remote gives way to the later V-Local.
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Names(*DB, QStringLiteral("V-")), QStringList{QStringLiteral("V-Local")});
}

// Both computers made a list of one name; the pass that pairs them holds
// the other computer's newer copy while the user renames the list here: the
// user's name stays, the two stay paired, and no copy of either turns up.
TEST_F(ReconcileTest, aTwinRenamedDuringTheFirstMeetingStaysPairedWithoutDuplicates) {
    AddList(Second(), QStringLiteral("W-L"));
    TDateTime::SetClockForTesting(At(10));
    AddList(*DB, QStringLiteral("W-L"));
    {
        TToDoListInfoList lists(*DB);
        lists.Load();
        // The colour makes the two copies differ. A's is ten minutes newer, so B's pass has a
        // remote change to store when the user's rename comes in between.
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == QStringLiteral("W-L")) lists.Get(i)->SetColor(0x3366CC);
        lists.Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(At(20));
    const auto edited = EditDuringRun<TFakeWorker>(5, Second().DatabaseName(), [](TDB& Other) {
        Rename(Other, QStringLiteral("W-L"), QStringLiteral("W-Local"));
    });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    // A single name rules out two mistakes at once: W-L coming back over the rename, and W-L being
    // added beside it as a new list.
    EXPECT_EQ(Names(Second(), QStringLiteral("W-")), QStringList{QStringLiteral("W-Local")});
    {
        // Paired already: what hangs off the list on the server (attachments,
        // links) is not taken for the remains of an unsynchronised one.
        TSyncInfoList pairs(Second(), stOwnCloud);
        pairs.Load(ProfileB, -2);
        EXPECT_EQ(pairs.Count(), 1);
    }
    TDateTime::SetClockForTesting(At(40));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(TableNames(QStringLiteral("W-")), QStringList{QStringLiteral("W-Local")});
    EXPECT_EQ(Names(Second(), QStringLiteral("W-")), QStringList{QStringLiteral("W-Local")});
    TDateTime::SetClockForTesting(At(50));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Names(*DB, QStringLiteral("W-")), QStringList{QStringLiteral("W-Local")});
}

TEST_F(ReconcileTest, newRemoteIDsAreDrawnAgainWhileTaken) {
    int calls = 0;
    // The first three draws all give 5, then the numbers move on: call 4 gives 9, call 5 gives 10.
    // Once one list holds 5, the next must keep drawing until it gets a free id.
    TBaseOwnCloudThread::RandomIDSource() = [&calls] {
        ++calls;
        return calls <= 3 ? 5 : 5 + calls;
    };
    AddList(*DB, QStringLiteral("I-1"));
    AddList(*DB, QStringLiteral("I-2"));
    ASSERT_EQ(SyncA(), QString());
    std::vector<qint64> ids;
    for (const auto& r : Table()) ids.push_back(r->ID);
    std::sort(ids.begin(), ids.end());
    // Once the ids are sorted, equal ones stand side by side, so finding no equal neighbours
    // proves them all different.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_GE(ids.size(), 2u);
}

TEST(ItemInfoListTest, depthsPutParentsFirstAndTheLastInfoOfAnIdCounts) {
    // id -> parent; 4 and 5 form a circle, 9's parent is not there.
    const std::map<qint64, qint64> parents = {{1, 0}, {2, 1}, {3, 2}, {4, 5}, {5, 4}, {9, 42}};
    // Returns false for an unknown id and leaves Parent alone. That ends a chain at 0 as well as
    // at a parent that is missing, such as 42.
    auto find = [&](qint64 ID, qint64& Parent) {
        const auto it = parents.find(ID);
        if (it == parents.end()) return false;
        Parent = it->second;
        return true;
    };
    EXPECT_EQ(ParentChainDepth(0, find), 0);
    EXPECT_EQ(ParentChainDepth(2, find), 2); // a child of 2: 2 -> 1
    EXPECT_EQ(ParentChainDepth(42, find), 0);
    // 4 leads to 5 and 5 back to 4. The walk must end all the same, with each of the two counted
    // once.
    EXPECT_EQ(ParentChainDepth(4, find), 2);
    TItemInfoList infos;
    // The index is the item's id and the value its depth. The records point into this vector, so
    // it must not grow while infos is in use.
    std::vector<qint64> depthOf = {3, 0, 2, 1, 0};
    for (size_t i = 0; i < depthOf.size(); ++i) infos.Add(qint64(i), &depthOf[i]);
    // Id 1 now stands at index 1 and index 5, and the lookup must give the later one.
    infos.Add(1, nullptr);
    EXPECT_EQ(infos.IndexOfItemInfo(1), 5);
    // This entry has no record, and the comparison below reads through Record, so it has to go
    // before the sort.
    infos.Delete(5);
    infos.Sort([](const TItemInfo* A, const TItemInfo* B) {
        return int(*static_cast<qint64*>(A->Record) - *static_cast<qint64*>(B->Record));
    });
    // Checks the order only, 0 0 1 2 3; which of the two items of depth 0 comes first is left
    // open.
    for (qsizetype i = 1; i < infos.Count(); ++i)
        EXPECT_LE(*static_cast<qint64*>(infos.Get(i - 1)->Record), *static_cast<qint64*>(infos.Get(i)->Record));
}
