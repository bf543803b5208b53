// The run as a whole: the order of its kinds, two copies of one file,
// settings carried one way, an import that leaves the other file alone,
// a limited run, and the server profile's open error.

#include "core/db/ItemServices.h"
#include "core/items/SyncProfile.h"
#include "core/items/User.h"
#include "core/platform/SecretStore.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/ServerSync.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

// Replaces every kind with a function that only notes its name in Calls. Contacts, notes and the
// rest are therefore not copied here, while the work SyncDatabases does around them is real:
// categories, users, settings, tag colours and the database identifier.
class SyncDatabasesTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        // Links each entry of the table to the short word that the expected call lists use.
        const std::pair<TDBSyncKinds::TEntry*, const char*> entries[] = {
            {&k.Contacts, "contacts"}, {&k.CollectedContacts, "collected"}, {&k.NoteIcons, "icons"},
            {&k.Notes, "notes"},       {&k.Events, "events"},               {&k.ToDos, "todos"},
            {&k.Accounts, "accounts"}, {&k.Messages, "messages"},           {&k.Passwords, "passwords"},
            {&k.ItemLinks, "links"},   {&k.SyncProfiles, "profiles"},       {&k.Templates, "templates"},
            {&k.PGPKeys, "keys"}};
        // Each function keeps its own copy of the name, since the loop variable is gone when the
        // run calls it. It also holds the fixture's this pointer.
        for (const auto& [entry, name] : entries)
            *entry = [this, name = QString::fromLatin1(name)](TDBSyncRun&) { Calls << name; };
    }
    void TearDown() override {
        // The recording functions point at this fixture, so they must be out of the shared table
        // before it is destroyed.
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    // Mind the order: deletions come last here but before the id lists in SyncDatabases. A
    // non-empty ids makes the run a limited one; empty strings mean no limit.
    void Run(quint8 direction, quint32 types, const QString& ids = QString(), const QString& categoryIDs = QString(),
             bool deleteItems = false) {
        SyncDatabases(*First, *Second, direction, types, deleteItems, ids, categoryIDs, stVexaSync);
    }
    static constexpr quint32 Bit(TItemType t) { return quint32(1) << int(t); }

    TDBSyncKinds Saved;
    // Names of the kinds called so far, in order of call. It is not cleared between runs; a test
    // that makes several clears it itself.
    QStringList Calls;
};

TEST_F(SyncDatabasesTest, kindsRunInTheirOrderAndOnlyWhenAskedFor) {
    // A whole run frames the requested kinds with profiles and accounts before, and links,
    // templates and keys after. Notes and password entries both pull in the icons ahead of them,
    // and contacts with messages add the collected pass. A limited run keeps only links from that
    // frame.
    struct C {
        quint32 Types;
        const char* IDs;
        const char* Calls;
    } cases[] = {
        {Bit(itContact), "", "profiles accounts contacts links templates keys"},
        {Bit(itNote) | Bit(itPassEntry), "", "profiles accounts icons notes passwords links templates keys"},
        {Bit(itPassEntry), "", "profiles accounts icons passwords links templates keys"},
        {Bit(itTask) | Bit(itToDo), "", "profiles accounts events todos links templates keys"},
        {Bit(itMessage) | Bit(itContact), "", "profiles accounts messages contacts collected links templates keys"},
        // A limited run: no profiles without account items; to-dos bring their assignees.
        {Bit(itToDo), "123", "contacts todos links"},
        {Bit(itNote), "5", "icons notes links"},
    };
    for (const C& c : cases) {
        // The cases share one pair of files and one list, so the names of the previous run have to
        // go.
        Calls.clear();
        Run(1, c.Types, QString::fromLatin1(c.IDs));
        EXPECT_EQ(Calls.join(u' '), QString::fromLatin1(c.Calls)) << c.Calls;
    }
}

TEST_F(SyncDatabasesTest, aKindWithoutItsEntryEndsTheRunWithAnErrorNamingIt) {
    // An empty function object, as if nobody had registered the notes kind.
    DBSyncKinds().Notes = {};
    try {
        Run(3, Bit(itNote));
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("notes"))) << S(e.Message());
    }
    // The kinds ahead of notes did run before the error; links, templates and keys were not
    // reached.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("profiles"), QStringLiteral("accounts"), QStringLiteral("icons")}));
}

// Pair rows and secrets are both filed under a database's identifier, and a copied file has the
// same one as its original. The run has to give one of them a new identifier, carry its secrets
// over to it, and still pair the equal categories.
TEST_F(SyncDatabasesTest, aFileCopyMeetsItsOriginalAsAStrangerAndPairsEqualItems) {
    TempFolder secrets;
    // The store works in a temporary folder for the length of this test; the call at the end
    // resets it again.
    TSecretStore::ResetForTests(secrets.Path());
    At(T0);
    AddCategory(*First, QStringLiteral("Shared"));
    // A profile whose password and token live in the secret store, and a
    // Dropbox token filed the way the main window files it.
    qint32 profile = 0;
    {
        // The copy will hold this profile under the same id, so one id is enough to check both
        // files.
        TThreadParamList list(*First);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(QStringLiteral("Calendar"));
        p.SetPassword(QStringLiteral("pw-1"));
        p.Params().Assign(QStringList{QStringLiteral("RefreshToken=tok-1")});
        p.Store(false);
        profile = p.idThreadParam();
    }
    // The update below changes nothing when ParamView has no row, so one is inserted first.
    if (First->ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")) == 0)
        First->ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode,ToDosViewMode) values(0,1)"), false);
    First->ExecWriteSQL(1, QStringLiteral("update ParamView set DropboxName='/Apps/x.vexa'"), false);
    // The identifier is part of the name the token is filed under. A new identifier without a
    // moved token would make the token unreadable for that file.
    TSecretStore::Instance().Write(QStringLiteral("database %1").arg(First->idDB()), QStringLiteral("Dropbox"),
                                   QStringLiteral("/Apps/x.vexa"), QStringLiteral("dbx-1"));
    // Reads through db.idDB() at the time of the call, so for First it looks under the new
    // identifier after the run. A failed ASSERT leaves only the lambda, and the test goes on.
    const auto expectSecrets = [&](TDatabase& db) {
        TThreadParamList list(db);
        list.Load(profile);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0]->Password(), QStringLiteral("pw-1"));
        EXPECT_EQ(list[0]->Params().Values(QStringLiteral("RefreshToken")), QStringLiteral("tok-1"));
        EXPECT_EQ(TSecretStore::Instance().Read(QStringLiteral("database %1").arg(db.idDB()),
                                                QStringLiteral("Dropbox"), QStringLiteral("/Apps/x.vexa")),
                  std::optional<QString>(QStringLiteral("dbx-1")));
    };
    // The second is a copy of the first: the same identifier.
    Second.reset();
    DB.reset();
    First.reset();
    // The connections are released first so that the file on disk can be replaced. QFile::copy
    // does not overwrite, so the old second file has to be removed.
    QFile::remove(SecondPath);
    ASSERT_TRUE(QFile::copy(DatabaseFile(), SecondPath));
    First = OpenFile(DatabaseFile());
    Second = OpenFile(SecondPath);
    const qint32 oldID = First->idDB();
    ASSERT_EQ(Second->idDB(), oldID);
    {
        // A leftover row kept for that identifier.
        TSyncInfoList rows(*Second, stVexaSync);
        // The row is kept for the shared identifier and names two ids that belong to no category
        // of the test. Pairs loaded under that identifier would bring it in.
        rows.Load(oldID, DBSyncKind::Categories);
        rows.Add(555555, 666666, QString(), QString());
        rows.Store(false, false);
    }
    At(T0 + Minute);
    Run(3, Bit(itTask));
    // First is the one that changes; Second keeps the old identifier.
    EXPECT_NE(First->idDB(), oldID);
    EXPECT_GE(First->idDB(), 1);
    // The new identifier is also written to the file, not only held in the open object.
    EXPECT_EQ(First->ReadFieldAsInteger(QStringLiteral("select ID from DBParams")), First->idDB());
    EXPECT_EQ(Second->idDB(), oldID);
    EXPECT_EQ(CustomCategories(*First), QStringList{QStringLiteral("Shared/255")});
    EXPECT_EQ(CustomCategories(*Second), QStringList{QStringLiteral("Shared/255")});
    auto pairs = OpenPairList(DBSyncKind::Categories, *First, *Second, stVexaSync);
    // Zero means no pair: the leftover row is not found under the new identifier.
    EXPECT_EQ(MapPairedID(666666, pairs.get(), true), 0);
    const qint32 shared = CategoryID(*First, QStringLiteral("Shared"));
    // The files are copies, so Shared has the same id in both and must map to itself.
    EXPECT_EQ(MapPairedID(shared, pairs.get(), true), shared);
    // Both files still read their secrets: the first under its new identifier.
    expectSecrets(*First);
    expectSecrets(*Second);
    // The next run keeps them paired and makes nothing new.
    At(T0 + 2 * Minute);
    Run(3, Bit(itTask));
    // The pair from the first run holds, so Shared is not copied a second time.
    EXPECT_EQ(CustomCategories(*Second).size(), 1);
    TSecretStore::ResetForTests();
}

// Each row gives the direction, the values before and the values after. Direction 3 leaves both
// sides as they are, since neither is the source. With an empty source the target is emptied:
// direction 1 with "" and "off" ends as "" and "".
TEST_F(SyncDatabasesTest, databaseSettingsTravelOneWayOnlyAndAnEmptySourceRemovesThem) {
    struct C {
        quint8 Direction;
        const char *FirstValue, *SecondValue, *FirstAfter, *SecondAfter;
    } cases[] = {
        {1, "on", "off", "on", "on"},
        {2, "on", "off", "off", "off"},
        {3, "on", "off", "on", "off"},
        {1, "", "off", "", ""},
        {2, "", "off", "off", "off"},
    };
    for (const C& c : cases) {
        // Both values are written anew for each case, because the run before has changed them.
        WriteParam2(*First, QStringLiteral("OfflineMode"), QString::fromLatin1(c.FirstValue), 0);
        WriteParam2(*Second, QStringLiteral("OfflineMode"), QString::fromLatin1(c.SecondValue), 0);
        Run(c.Direction, Bit(itContact));
        EXPECT_EQ(ReadParam2(*First, QStringLiteral("OfflineMode"), 0), QString::fromLatin1(c.FirstAfter))
            << int(c.Direction) << " " << c.FirstValue;
        EXPECT_EQ(ReadParam2(*Second, QStringLiteral("OfflineMode"), 0), QString::fromLatin1(c.SecondAfter))
            << int(c.Direction) << " " << c.FirstValue;
    }
}

// With b=2 in First and b=3 in Second, a run both ways keeps each file's own b: First gains c=4
// and Second gains a=1.
TEST_F(SyncDatabasesTest, tagColoursTravelOneWayWholeAndMergeBothWays) {
    struct C {
        quint8 Direction;
        const char *FirstAfter, *SecondAfter;
    } cases[] = {
        {1, "a=1 b=2", "a=1 b=2"},
        {2, "b=3 c=4", "b=3 c=4"},
        // Each keeps its colour of a tag both know and gains the other's own tags.
        {3, "a=1 b=2 c=4", "a=1 b=3 c=4"},
    };
    int reloads = 0;
    // The hook refers to a local counter, so it has to be taken out again before the test ends.
    SetTagColorsReloadHook([&] { ++reloads; });
    // The order of the colours is not part of the check.
    const auto sorted = [](QStringList l) {
        std::sort(l.begin(), l.end());
        return l.join(u' ');
    };
    for (const C& c : cases) {
        WriteTagColors(*First, {QStringLiteral("a=1"), QStringLiteral("b=2")});
        WriteTagColors(*Second, {QStringLiteral("b=3"), QStringLiteral("c=4")});
        reloads = 0;
        Run(c.Direction, Bit(itContact));
        EXPECT_EQ(sorted(ReadTagColors(*First)), QString::fromLatin1(c.FirstAfter)) << int(c.Direction);
        EXPECT_EQ(sorted(ReadTagColors(*Second)), QString::fromLatin1(c.SecondAfter)) << int(c.Direction);
        // The program-wide list is reloaded once, from the program's side.
        EXPECT_EQ(reloads, 1);
    }
    // A limited run leaves colours alone.
    WriteTagColors(*Second, {QStringLiteral("z=9")});
    reloads = 0;
    // The id list makes the run limited, and 42 need not exist for that. First still holds other
    // colours, so z=9 would be lost if they travelled.
    Run(1, Bit(itContact), QStringLiteral("42"));
    EXPECT_EQ(ReadTagColors(*Second), QStringList{QStringLiteral("z=9")});
    EXPECT_EQ(reloads, 0);
    SetTagColorsReloadHook({});
}

// Gives each side something of its own and then imports with deletions on. Second has to keep its
// categories, users, tags and colours, and First has to receive what Second has.
TEST_F(SyncDatabasesTest, anImportWritesNothingButPairRowsIntoTheOtherFile) {
    At(T0);
    AddCategory(*First, QStringLiteral("Mine"));
    AddCategory(*Second, QStringLiteral("Theirs"));
    InsertUserInto(*First, QStringLiteral("ANN"), 2);
    WriteParam2(*First, QStringLiteral("Tags"), QStringLiteral("a,b"), 0);
    WriteTagColors(*First, {QStringLiteral("a=7")});
    WriteTagColors(*Second, {QStringLiteral("b=8")});
    // Taken before the run as the state Second must still have afterwards.
    const QStringList categories = CustomCategories(*Second), users = UserNames(*Second);
    const QString tags = ReadParam2(*Second, QStringLiteral("Tags"), 0);
    At(T0 + Minute);
    Run(2, Bit(itTask) | Bit(itContact), QString(), QString(), true);
    EXPECT_EQ(CustomCategories(*Second), categories);
    EXPECT_EQ(UserNames(*Second), users);
    EXPECT_EQ(ReadParam2(*Second, QStringLiteral("Tags"), 0), tags);
    EXPECT_EQ(ReadTagColors(*Second), QStringList{QStringLiteral("b=8")});
    // Colours travel whole in one direction, so a=7 is replaced and not merged.
    EXPECT_EQ(ReadTagColors(*First), QStringList{QStringLiteral("b=8")});
    EXPECT_TRUE(CustomCategories(*First).contains(QStringLiteral("Theirs/255")));
    // The pairs are the one thing an import does write there; the next run needs them to recognise
    // the categories.
    EXPECT_GT(PairRows(*Second, DBSyncKind::Categories), 0);
}

TEST_F(SyncDatabasesTest, aLimitedExportTakesTheListedCategoriesOnly) {
    At(T0);
    const qint32 listed = AddCategory(*First, QStringLiteral("Listed"));
    AddCategory(*First, QStringLiteral("Unlisted"));
    At(T0 + Minute);
    // The category list is a separate limit beside the item ids. Only Listed is named, so Unlisted
    // stays behind although it is just as new.
    Run(1, Bit(itTask), QStringLiteral("42"), QString::number(listed));
    EXPECT_EQ(CustomCategories(*Second), QStringList{QStringLiteral("Listed/255")});
    // A limited run: no templates, keys or profiles.
    EXPECT_FALSE(Calls.contains(QStringLiteral("templates")));
    EXPECT_FALSE(Calls.contains(QStringLiteral("profiles")));
}

// First checks how a profile's URL and login become a database name, then that a failed open
// reaches the caller as an error with the path in it.
TEST_F(SyncDatabasesTest, aServerProfileWhoseDatabaseDoesNotOpenEndsWithTheOpenError) {
    TThreadParamList list(*First);
    TThreadParam& p = *list.AddNew();
    p.SetSyncType(stVexaServer);
    p.SetName(QStringLiteral("Office"));
    // Without the C++ escapes this is \\nohost; the leading backslashes are dropped and the host
    // is joined to the login with a colon.
    p.SetURL(QStringLiteral("\\\\nohost"));
    p.SetLogin(QStringLiteral("/no/such/x.vexa"));
    EXPECT_EQ(ServerProfileDatabaseName(p), QStringLiteral("nohost:/no/such/x.vexa"));
    // A network path in the login brings its own host, which takes the place of the one in the
    // URL, and its share C becomes the drive C:.
    p.SetLogin(QStringLiteral("\\\\srv\\C\\data\\x.vexa"));
    EXPECT_EQ(ServerProfileDatabaseName(p), QStringLiteral("srv:C:\\data\\x.vexa"));
    // With no URL the login is a plain local path, here to a file that was never created.
    p.SetURL(QString());
    p.SetLogin(SecondFolder.File(QStringLiteral("missing.vexa")));
    // The run's own connection as a sync thread has it (a plain one) or as
    // a program database object: both reach the other database.
    TDB plain;
    // The connection settings are taken from First before the same file is opened a second time.
    plain.DBParams().Assign(First->DBParams());
    plain.Open(First->DatabaseName());
    // The cast gives both pointers the same type, which the initializer list needs.
    for (TDB* own : {static_cast<TDB*>(First.get()), &plain}) {
        try {
            RunServerSync(*own, p);
            // Reached only when RunServerSync returns without an error. ADD_FAILURE does not leave
            // the test, so the second connection is still tried.
            ADD_FAILURE() << "no error";
        } catch (const EVexaError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("DB open error!\r\n:") + SecondFolder.File(QStringLiteral("missing.vexa")));
        }
    }
}

} // namespace
