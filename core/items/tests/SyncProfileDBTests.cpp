// Sync profiles against a fresh program database: loading and storing,
// deleting with what the profile made, and where the credentials live.
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Unusual texts, so that finding one in a log or in the database file can only mean that the
// secret itself got there.
const QString SyncTestPassword = QStringLiteral("Pw-7f3k-Zq91");
const QString SyncTestToken = QStringLiteral("Tok-Q8w2-Lm55-Rx");

// Gives each test a secret store in its own temporary folder beside the fresh database. The
// helpers look at a profile from three sides: StoreProfile writes it through the normal classes,
// RawLogin and RawParams read the row as stored, and Stored asks the secret store.
class SyncProfileDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
    }
    // The hook goes first because the tests install lambdas that refer to their local variables,
    // which no longer exist at this point. The secret store is reset before the base class takes
    // down the database.
    void TearDown() override {
        SetStopSyncThreadHook(nullptr);
        TSecretStore::ResetForTests();
        ItemDBTest::TearDown();
    }

    // A stored profile with credentials and the given parameters.
    qint32 StoreProfile(TDB& db, const QStringList& params = {}) {
        // The list owns the new profile and goes away with this method, so callers get only the id
        // and have to load the profile again.
        TThreadParamList list(db);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(QStringLiteral("Work calendar"));
        p.SetURL(QStringLiteral("https://calendar.example/dav"));
        p.SetItemTypes(ItemTypeBit(itTask) | ItemTypeBit(itToDo));
        p.SetLogin(QStringLiteral("anna@example.org"));
        p.SetPassword(SyncTestPassword);
        p.Params().Assign(QStringList{QStringLiteral("RefreshToken=") + SyncTestToken} + params);
        p.SetRun(trOnStart | trOnExit);
        p.SetRunEvery(15);
        p.SetDirection(sdToVexa);
        p.Store(false);
        return p.idThreadParam();
    }
    QString RawLogin(qint32 id) {
        auto plain = Connect(QStringLiteral("SYSDBA")); // no data password: the bytes as stored
        return plain->ReadFieldAsString(QStringLiteral("select Login from ThreadView where idThread=:P0"),
                                        id);
    }
    QString RawParams(qint32 id) {
        auto plain = Connect(QStringLiteral("SYSDBA"));
        return plain->ReadFieldAsString(QStringLiteral("select Params from ThreadView where idThread=:P0"),
                                        id);
    }
    // The entry's name is built from the database id, the profile id and the user name, so equal
    // profile ids in two databases do not collide. An empty optional means that there is no entry,
    // which differs from an entry with empty text.
    std::optional<QString> Stored(qint32 id, const QString& key) {
        return TSecretStore::Instance().Read(QStringLiteral("database %1").arg(DB->idDB()),
                                             QStringLiteral("Sync profile %1 SYSDBA").arg(id), key);
    }
    qint64 Count(const QString& sql) { return DB->ReadFieldAsInt64(sql); }

    TempFolder Secrets;
};

// Covers the way through Store and Load, including the credentials, which are put back into the
// profile on loading.
TEST_F(SyncProfileDBTest, aStoredProfileLoadsBackWithEveryField) {
    const qint32 id = StoreProfile(*DB, {QStringLiteral("Color=255"), QStringLiteral("no equals sign")});
    TThreadParamList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    const TThreadParam& p = *list[0];
    EXPECT_EQ(p.SyncType(), stGoogle);
    EXPECT_EQ(p.Name(), QStringLiteral("Work calendar"));
    EXPECT_EQ(p.URL(), QStringLiteral("https://calendar.example/dav"));
    EXPECT_EQ(p.StoredItemTypes(), ItemTypeBit(itTask) | ItemTypeBit(itToDo));
    EXPECT_EQ(p.Login(), QStringLiteral("anna@example.org"));
    EXPECT_EQ(p.Password(), SyncTestPassword);
    EXPECT_EQ(p.Params().Values(QStringLiteral("RefreshToken")), SyncTestToken);
    EXPECT_EQ(p.Params().Values(QStringLiteral("Color")), QStringLiteral("255"));
    EXPECT_EQ(p.Params().Count(), 3); // the line without "=" is kept
    EXPECT_TRUE(p.Params().Values(QStringLiteral("no equals sign")).isEmpty());
    EXPECT_EQ(p.Run(), trOnStart | trOnExit);
    EXPECT_EQ(p.RunEvery(), 15);
    EXPECT_EQ(p.Direction(), sdToVexa);
    // StoreProfile never sets this field, so true is the default that survives storing and
    // loading.
    EXPECT_TRUE(p.DeleteItems());
    // Filling the fields from the row must not count as an edit.
    EXPECT_FALSE(p.Modified());
    EXPECT_GE(p.idThreadParam(), 100);
}

// The rows are inserted by SQL because they hold shapes that StoreProfile does not produce. The
// stored Login is "login|password"; without the bar neither part is taken, so "justlogin" gives
// two empty texts.
TEST_F(SyncProfileDBTest, aLoginWithoutBarLoadsEmptyLoginAndPasswordAndKindZeroIsSkipped) {
    Exec(QStringLiteral("insert into ThreadView (idThread, SyncType, Name, Login, Params) values "
                        "(501, 9, 'old', 'justlogin', 'a=1')"));
    Exec(QStringLiteral(
        "insert into ThreadView (idThread, SyncType, Name, Login) values (502, 0, 'none', 'x|y')"));
    TThreadParamList list(*DB);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->idThreadParam(), 501);
    EXPECT_TRUE(list[0]->Login().isEmpty());
    EXPECT_TRUE(list[0]->Password().isEmpty());
    // LoadAll passes over kind 0, but asking for the row by its id still loads it.
    list.Load(502);
    EXPECT_EQ(list.Count(), 1);
    // An unknown id leaves the list empty, so Load discards the earlier content even when it finds
    // nothing.
    list.Load(12345);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(SyncProfileDBTest, sameValuesAreNoChangeAndSwitchedOffModulesLeaveTheStoredKinds) {
    const qint32 id = StoreProfile(*DB, {QStringLiteral("Color=255")});
    TThreadParamList list(*DB);
    list.Load(id);
    TThreadParam& p = *list[0];
    // Kept to show that assignments of equal values do not move the time of the last change.
    const TDateTime stamp = p.LastChanged();
    p.Params().SetValue(QStringLiteral("Color"), QStringLiteral("255"));
    p.Params().Put(1, QStringLiteral("Color=255"));
    p.SetName(p.Name());
    EXPECT_FALSE(p.Modified());
    EXPECT_EQ(p.LastChanged(), stamp);
    p.Params().SetValue(QStringLiteral("Color"), QStringLiteral("16"));
    EXPECT_TRUE(p.Modified());

    // A module that is switched off hides its kind from ItemTypes but must not remove it from the
    // stored mask. Otherwise saving a profile during that time would lose the to-do kind for good.
    const int todoModule = ItemTypeModule(itToDo);
    ModuleEnabled[size_t(todoModule)] = false;
    EXPECT_EQ(p.ItemTypes(), ItemTypeBit(itTask));
    // Stores while ItemTypes shows only the task bit; the reload below proves that the full mask
    // was written.
    p.Store(false);
    // Must be switched on again before the reload is checked, and because ModuleEnabled is shared
    // by the whole program, later tests need it too.
    ModuleEnabled[size_t(todoModule)] = true;
    list.Load(id);
    EXPECT_EQ(list[0]->ItemTypes(), ItemTypeBit(itTask) | ItemTypeBit(itToDo));
}

// Without a data password the row keeps the login name and the parameter's key but leaves both
// secret values empty, and the secret store holds them. Loading joins the two again, so the
// profile looks complete to its user.
TEST_F(SyncProfileDBTest, withoutADataPasswordTheFileHoldsNoSecretAndTheProfileReloadsWithThem) {
    const qint32 id = StoreProfile(*DB);
    EXPECT_EQ(RawLogin(id), QStringLiteral("anna@example.org|"));
    // The line end directly after the equals sign shows that the value is empty while its line
    // remains.
    EXPECT_TRUE(RawParams(id).contains(QStringLiteral("RefreshToken=\r\n")));
    EXPECT_EQ(Stored(id, QStringLiteral("Password")), SyncTestPassword);
    EXPECT_EQ(Stored(id, QStringLiteral("RefreshToken")), SyncTestToken);
    // Neither the SQL log nor the parameters shown in a report carry them.
    for (const QString& text : {SQLLogText(), LastMainThreadParams()}) {
        EXPECT_FALSE(text.contains(SyncTestPassword));
        EXPECT_FALSE(text.contains(SyncTestToken));
    }

    // The connection is closed before the file is read, so that pages still in memory cannot hide
    // a secret from the search.
    DB.reset(); // everything on disk
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Each secret is searched for in two encodings, since a text kept as UTF-16 would not be found
    // by its UTF-8 bytes.
    for (const QString& secret : {SyncTestPassword, SyncTestToken}) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8()));
        EXPECT_FALSE(
            bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    }
    // A new connection has nothing left in memory, so the secrets can only come from the store.
    DB = Connect(QStringLiteral("SYSDBA"));
    TThreadParamList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Password(), SyncTestPassword);
    EXPECT_EQ(list[0]->Params().Values(QStringLiteral("RefreshToken")), SyncTestToken);
}

TEST_F(SyncProfileDBTest, withADataPasswordTheRowHoldsThemEncipheredAndTheStoreNone) {
    // Has to come before StoreProfile: whether a data password is set at the time of storing
    // decides where the secrets go.
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    const qint32 id = StoreProfile(*DB);
    const QString raw = RawLogin(id);
    // With a data password the login name is enciphered as well, not just the password behind the
    // bar.
    EXPECT_FALSE(raw.contains(SyncTestPassword));
    EXPECT_FALSE(raw.contains(QStringLiteral("anna@example.org")));
    EXPECT_FALSE(RawParams(id).contains(SyncTestToken));
    // The secrets live in one place only, so no copy may be left in the store.
    EXPECT_FALSE(Stored(id, QStringLiteral("Password")).has_value());
    EXPECT_FALSE(Stored(id, QStringLiteral("RefreshToken")).has_value());
    for (const QString& text : {SQLLogText(), LastMainThreadParams()}) {
        EXPECT_FALSE(text.contains(SyncTestPassword));
        EXPECT_FALSE(text.contains(SyncTestToken));
    }
    TThreadParamList list(*DB);
    list.Load(id);
    EXPECT_EQ(list[0]->Password(), SyncTestPassword);
    EXPECT_EQ(list[0]->Params().Values(QStringLiteral("RefreshToken")), SyncTestToken);
}

// RelocateSecrets is called after the data password has changed and works on the profiles already
// in the list. They must be loaded while their secrets can still be read, which is why LoadAll
// comes before SetPassword.
TEST_F(SyncProfileDBTest, relocateSecretsMovesThemBothWays) {
    const qint32 id = StoreProfile(*DB);
    TThreadParamList list(*DB);
    list.LoadAll();

    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128); // a password set
    list.RelocateSecrets();
    EXPECT_FALSE(Stored(id, QStringLiteral("Password")).has_value());
    EXPECT_FALSE(Stored(id, QStringLiteral("RefreshToken")).has_value());
    // The store is empty now, so the password loaded here can only come from the row.
    list.LoadAll();
    EXPECT_EQ(list[0]->Password(), SyncTestPassword);

    DB->SetPassword(QByteArray(), craRijndael_128); // and removed again (rows deciphered)
    // Writes the row by hand in the form it has once deciphered, with the password in clear text
    // behind the bar.
    Exec(QStringLiteral("update ThreadView set Login='anna@example.org|%1' where idThread=%2")
             .arg(SyncTestPassword)
             .arg(id));
    list.LoadAll(); // a row with clear secrets loads as it is
    EXPECT_EQ(list[0]->Password(), SyncTestPassword);
    // Moves the password out of the row into the store: afterwards the row ends at the bar, and
    // the reload still gives the full password.
    list.RelocateSecrets();
    EXPECT_EQ(RawLogin(id), QStringLiteral("anna@example.org|"));
    EXPECT_EQ(Stored(id, QStringLiteral("Password")), SyncTestPassword);
    list.LoadAll();
    EXPECT_EQ(list[0]->Password(), SyncTestPassword);
}

// The secret store is outside the database, so a failed write there must also keep the other
// changes of the same Store out of the row. The row would otherwise carry the new name beside the
// old password.
TEST_F(SyncProfileDBTest, aStoreThatRefusesTheWriteLeavesTheRowAsItWas) {
    const qint32 id = StoreProfile(*DB);
    TThreadParamList list(*DB);
    list.Load(id);
    // A folder that cannot be made: a file stands in its way.
    QFile blocker(Secrets.File(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Points the store below a plain file, where no folder can be created, so reads and writes go
    // to a place that does not exist.
    TSecretStore::ResetForTests(Secrets.File(QStringLiteral("blocker/inner")));
    // The password has to change so that Store needs the secret store; the new name is the visible
    // sign of whether the row was written.
    list[0]->SetPassword(QStringLiteral("New-Pw-31x"));
    list[0]->SetName(QStringLiteral("Renamed"));
    try {
        list[0]->Store(false);
        FAIL() << "the refusal did not reach the caller";
    } catch (const ESecretStoreError& e) {
        // The message may be shown or logged, so it must not repeat the password that could not be
        // saved.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("New-Pw-31x")));
    }
    // The profile still counts as changed, so the edits are not taken for saved ones.
    EXPECT_TRUE(list[0]->Modified());
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from ThreadView where idThread=:P0"), id),
              QStringLiteral("Work calendar"));
}

// Builds the things a profile may have created, so that the tests can count what DeleteParam
// removes and what it leaves.
class SyncDeleteParamTest : public SyncProfileDBTest {
protected:
    // The account decides the outcome later: the tests use 1 for a local calendar and 77 for a
    // remote one.
    void InsertCalendar(qint32 id, qint32 account) {
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) "
                 "values (%1, %2, -1, -1, 'cal')")
                 .arg(id)
                 .arg(account));
    }
    // The event always lies in calendar 9002, so removing calendar 9001 cannot take it along; its
    // category is the only link to the profile.
    void InsertEvent(qint32 category) {
        Exec(QStringLiteral(
                 "insert into TaskEditView (idTask, idParent, ReadAccess, WriteAccess, Title, Status, "
                 "Category, Calendar, StartTime, EndTime) values (%1, 0, -1, -1, 'ev', 0, %2, 9002, "
                 "'2026-01-01 10:00', "
                 "'2026-01-01 11:00')")
                 .arg(NewItemID(itTask))
                 .arg(category));
    }
    // Uses list 9300 for the same reason: removing list 9200 must leave the to-do alone.
    void InsertToDo(qint32 category) {
        Exec(QStringLiteral(
                 "insert into ToDoEditView (idToDo, idParent, ReadAccess, WriteAccess, Title, Status, "
                 "Category, idList) values (%1, 0, -1, -1, 'td', 0, %2, 9300)")
                 .arg(NewItemID(itToDo))
                 .arg(category));
    }
    // Load comes before Add because Add takes no profile id; the list knows from Load which
    // profile its rows belong to.
    void InsertMapping(TSyncType type, qint32 device) {
        TSyncInfoList rows(*DB, type);
        rows.Load(device, 0);
        rows.Add(1, NewItemID(itTask), QStringLiteral("r"), QString());
        rows.Store(false, false);
    }
};

// The hook must stay silent for an unknown id, since there is no profile whose thread could be
// running.
TEST_F(SyncDeleteParamTest, anUnknownProfileIsFalseAndStopsNothing) {
    std::vector<qint32> stopped;
    SetStopSyncThreadHook([&](qint32 id) { stopped.push_back(id); });
    TThreadParamList list(*DB);
    EXPECT_FALSE(list.DeleteParam(4711));
    EXPECT_TRUE(stopped.empty());
}

// Three mappings tell apart what is deleted: a feed row and a Google row of this profile, and a
// feed row of the next id. Only the first may go.
TEST_F(SyncDeleteParamTest, aPlainProfileTakesItsRowItsFeedRowsAndItsSecrets) {
    std::vector<qint32> stopped;
    SetStopSyncThreadHook([&](qint32 id) { stopped.push_back(id); });
    const qint32 id = StoreProfile(*DB);
    InsertMapping(stiCalFeed, id);
    InsertMapping(stGoogle, id);
    InsertMapping(stiCalFeed, id + 1);
    TThreadParamList list(*DB);
    list.LoadAll();
    EXPECT_TRUE(list.DeleteParam(id));
    // Compares the whole list, so the hook must have been called exactly once and with this id.
    EXPECT_EQ(stopped, std::vector<qint32>{id});
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ThreadView")), 0);
    // Type 26 is the iCal feed; the row left over belongs to id + 1.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfoView where SyncType=26")), 1);
    // Type 6 is Google, whose pairs stay in the table when the profile goes.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfoView where SyncType=6")), 1);
    EXPECT_FALSE(Stored(id, QStringLiteral("Password")).has_value());
    EXPECT_FALSE(Stored(id, QStringLiteral("RefreshToken")).has_value());
}

// Runs DeleteParam once for each kind of parameter against the same set of data. Each case states
// how many rows must remain, so a deletion that reaches too far fails just like one that is left
// out.
TEST_F(SyncDeleteParamTest, whatTheProfileMadeGoesWithIt) {
    Exec(QStringLiteral("insert into ACCOUNTS (idAccount, Name) values (77, 'remote account')"));
    // The undisturbed counts are 1 calendar, 2 events, 2 to-dos, 1 category and 1 list. A local
    // calendar stays unless the profile also has a colour, a remote one goes in either case, and a
    // category takes its one event and one to-do with it. Texts such as "1e3" are not accepted as
    // ids, so nothing is deleted for them.
    struct Case {
        const char* what;
        QStringList params;
        qint32 calendarAccount;
        qint64 calendarsLeft, eventsLeft, todosLeft, categoriesLeft, listsLeft;
    } cases[] = {
        {"local calendar stays", {QStringLiteral("idCalendar=9001")}, 1, 1, 2, 2, 1, 1},
        {"local calendar with colour goes",
         {QStringLiteral("idCalendar=9001"), QStringLiteral("Color=5")},
         1,
         0,
         2,
         2,
         1,
         1},
        {"remote calendar goes", {QStringLiteral("idCalendar=9001")}, 77, 0, 2, 2, 1, 1},
        {"category and its items go", {QStringLiteral("CategoryID=9100")}, 77, 1, 1, 1, 0, 1},
        {"to-do list goes", {QStringLiteral("TreeID=9200")}, 77, 1, 2, 2, 1, 0},
        {"values that are no number are skipped",
         {QStringLiteral("idCalendar=cal-1"), QStringLiteral("CategoryID=x"), QStringLiteral("TreeID=1e3")},
         77,
         1,
         2,
         2,
         1,
         1},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, since the fixed ids would otherwise be inserted
        // twice. Profiles and sync rows need no clearing here because each case checks that none
        // remain.
        Exec(QStringLiteral("delete from CALENDARS"));
        Exec(QStringLiteral("delete from TODOLISTS"));
        Exec(QStringLiteral("delete from TASKS"));
        Exec(QStringLiteral("delete from TODOS"));
        // Limited to the test's own range so that categories already in the database stay.
        Exec(QStringLiteral("delete from CATEGORIES where idCategory>=9000"));
        InsertCalendar(9001, c.calendarAccount);
        InsertCalendar(9002, 1); // the events' own calendar
        Exec(QStringLiteral("insert into Categories (idCategory, Name) values (9100, 'sync')"));
        // This list belongs to the remote account, and only the case with TreeID names it.
        Exec(QStringLiteral(
            "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
            "values (9200, 77, -1, -1, 'list')"));
        Exec(QStringLiteral(
            "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
            "values (9300, 1, -1, -1, 'own list')"));
        // One event with the category and one without, and the same for the to-dos below: deleting
        // category 9100 must lower each count from 2 to 1, not to 0.
        InsertEvent(9100);
        InsertEvent(0);
        InsertToDo(9100);
        InsertToDo(0);
        const qint32 id = StoreProfile(*DB, c.params);
        // Gives each case a feed row, so the check for an empty SyncInfoView has something to
        // prove.
        InsertMapping(stiCalFeed, id);
        TThreadParamList list(*DB);
        list.Load(id);
        EXPECT_TRUE(list.DeleteParam(id)) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ThreadView")), 0) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfoView")), 0) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from CALENDARS where idCalendar=9001")),
                  c.calendarsLeft)
            << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from TASKS")), c.eventsLeft) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOS")), c.todosLeft) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from CATEGORIES where idCategory=9100")),
                  c.categoriesLeft)
            << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS where idToDoList=9200")), c.listsLeft)
            << c.what;
    }
}

} // namespace
} // namespace vexatest
