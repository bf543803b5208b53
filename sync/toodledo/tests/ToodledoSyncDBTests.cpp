// Toodledo runs between the program database and a loopback Toodledo
// service: each direction with and without deletions over the pair cases,
// the 10-second tolerance, conflicts, pairing, folders shared by lists and
// trees, private items, a cancel, the tokens and the traffic log.
#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/toodledo/ToodledoItems.h"
#include "sync/toodledo/ToodledoSync.h"
#include "testing/TestSupport.h"
#include "testing/ToodledoServer.h"
#include "testing/ZoneScope.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace {

using vexatest::ToodledoServer;

// Drives whole sync runs from the test body, between a test database and a service on the local
// machine, and judges them by what is left on both sides. A test arranges to-dos, notes and tasks,
// calls Run and then compares titles, pair rows and the requests the service received. The
// program's clock and the service's are moved together by Later, so a change's age is chosen by
// the test and not by how long it takes to run. P points at the profile used by Run and Rows;
// Choice is the answer given to conflicts, and Shown holds what the last run offered.
class TldSyncTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        // The base class has to go first: the database, the test clock and the helpers used below
        // come from it.
        TaskDBTest::SetUp();
        // A fixed zone that is one or two hours away from UTC. Local and UTC stamps mixed up
        // anywhere would differ by at least 3600 seconds, far beyond the 10-second tolerance, and
        // show up on every machine alike.
        Zone = std::make_unique<vexatest::TZoneScope>("Europe/Berlin");
        TSecretStore::ResetForTests(Secrets.Path());
        Home = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                 .arg(Home));
        // The list's per-user row. ListIndex 0 makes Home the first list; tests that add a second
        // one give it index 1.
        Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 0, %1)")
                 .arg(Home));
        Server = std::make_unique<ToodledoServer>();
        // The client secret must equal the one put into ToodledoAppSecret below, since the service
        // checks the program's sign-in against it.
        Server->SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
        Settings::CloudApps::ToodledoURL = Server->URL();
        Settings::CloudApps::ToodledoAppSecret = QStringLiteral("tld-secret");
        // P is a plain pointer that nothing here deletes, so Profiles has to stay alive for as
        // long as P is used.
        Profiles = std::make_unique<TThreadParamList>(*DB);
        P = Profiles->AddNew();
        P->SetSyncType(stToodledo);
        P->SetName(QStringLiteral("Tld"));
        P->SetItemTypes(ItemTypeBit(itToDo));
        // Both directions with deletions allowed is the starting point of the tests; one that
        // needs other rules changes P before its Run.
        P->SetDirection(sd2Way);
        P->SetDeleteItems(true);
        // The profile starts with the token the service currently accepts, so a run can connect
        // without asking for an authorization code.
        P->Params().SetValue(QStringLiteral("RefreshToken"), Server->CurrentRefreshToken());
        P->Store(false);
        SyncClock();
    }
    // A fresh service and profile, and no to-dos.
    void NewCase() {
        QStringList ids;
        for (const auto& [title, id] : ToDos()) ids << QString::number(id);
        // DeleteToDos takes its IDs as one comma-separated string, so it is not called when there
        // are no to-dos and the string would be empty.
        if (!ids.isEmpty()) DeleteToDos(*DB, ids.join(u','), false);
        // The new service is built before the old one is destroyed, so the two exist side by side
        // for a moment and the address can differ. That is why the URL setting is written again
        // below. The request counts start from zero as well.
        Server = std::make_unique<ToodledoServer>();
        Server->SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
        Settings::CloudApps::ToodledoURL = Server->URL();
        // Pair rows are kept by profile, so a new profile starts without pairs. Unlike in SetUp,
        // direction and deletions stay as AddNew leaves them until the test sets them.
        P = Profiles->AddNew();
        P->SetSyncType(stToodledo);
        P->SetName(QStringLiteral("Tld %1").arg(++Cases));
        P->SetItemTypes(ItemTypeBit(itToDo));
        P->Params().SetValue(QStringLiteral("RefreshToken"), Server->CurrentRefreshToken());
        P->Store(false);
        SyncClock();
    }
    // The settings outlive the fixture, so values changed for one test are put back here.
    // GoogleTest calls this after a failed ASSERT too, which makes it a better place than the end
    // of a test body.
    void TearDown() override {
        Settings::Sync::ConflictReplace.Reset();
        Settings::Sync::FullLogs.Reset();
        Settings::Options::ExportPrivate.Reset();
        Settings::CloudApps::ToodledoURL.Reset();
        Settings::CloudApps::ToodledoAppSecret.Reset();
        // The profile list was built on the base class's database, so it must go before the base
        // TearDown at the end.
        Profiles.reset();
        Server.reset();
        Zone.reset();
        TaskDBTest::TearDown();
    }
    // The service's clock follows the program's.
    void SyncClock() { Server->SetClock(TldDateTimeToUnix(LocalToUTC(TDateTime::Now()))); }
    // TDateTime counts in days, so seconds are divided by 86400: 60 seconds add about 0.00069. The
    // usual step of 60 puts the next change well outside the 10-second tolerance, so it counts as
    // a change.
    void Later(double Seconds) {
        Now = TDateTime(Now.Value() + Seconds / 86400.0);
        TDateTime::SetClockForTesting(Now);
        SyncClock();
    }
    // Runs on the calling thread and returns when the sync is over; errors of the run reach the
    // test as exceptions. The sign-in handler is empty, so the run has to get by with the refresh
    // token stored in P.
    void Run() {
        Shown.clear();
        ToodledoSyncRun(
            *DB, *P,
            [&](std::vector<::TSyncItems>& Items) {
                // Every conflict gets the same answer. Title2 carries the title on Toodledo's
                // side. Direction 0 sends the program's version to Toodledo, 1 takes Toodledo's
                // version, and 2 leaves both as they are, so that the next run offers the pair
                // again.
                for (auto& i : Items) {
                    Shown << i.Title2;
                    i.Direction = Choice;
                }
                // True stands for a confirmed window; without it the choices above would not count
                // as the user's.
                return true;
            },
            {});
    }
    // List 0 stands for Home. The ID is read after Store, while the list that holds the to-do
    // still exists.
    qint64 AddToDo(const QString& Title, qint32 List = 0, bool Private = false) {
        TToDoList l(*DB);
        TToDo* t = l.AddNew();
        t->SetTitle(Title);
        t->SetidList(List ? List : Home);
        t->SetStatus(Private ? isPrivate : isPublic);
        l.Store(false);
        return t->idItem();
    }
    // Reads the database afresh on each call, so it shows what was stored and not what some list
    // still holds. Titles within a test have to differ: two to-dos of one title would share one
    // entry.
    std::map<QString, qint64> ToDos() {
        TToDoList l(*DB);
        l.LoadAccount(1);
        std::map<QString, qint64> m;
        for (qsizetype i = 0; i < l.Count(); ++i) m[l[i]->Title()] = l[i]->idItem();
        return m;
    }
    // The map hands out its keys in order, so expected lists in the tests are written in sorted
    // order.
    QStringList ToDoTitles() {
        QStringList t;
        for (const auto& [title, id] : ToDos()) t << title;
        return t;
    }
    // Goes through Load and Store like an edit in the program, so the next run finds the to-do
    // changed. The ID must exist, as the first entry is used without a check.
    void RenameToDo(qint64 ID, const QString& Title) {
        TToDoList l(*DB);
        l.Load(QString::number(ID));
        l[0]->SetTitle(Title);
        l.Store(false);
    }
    QStringList TaskTitles() {
        QStringList t;
        for (const auto& i : Server->Tasks()) t << i.F.at(QStringLiteral("title"));
        t.sort();
        return t;
    }
    // Finds the folder or makes it, so repeated calls give the same ID. It bears the name of the
    // fixture's list, which is what lets a first run pair the two.
    QString HomeFolder() {
        QString id = Server->FindFolder(QStringLiteral("Home")).ID;
        if (id.isEmpty()) id = Server->AddFolder(QStringLiteral("Home"));
        return id;
    }
    // The task is put straight into the service and not sent as a request, so it adds nothing to
    // Edits.
    QString AddTask(const QString& Title) {
        return Server->AddTask({{QStringLiteral("title"), Title}, {QStringLiteral("folder"), HomeFolder()}});
    }
    // The rows of the current profile only, each as remote hash first and local ID second.
    // Database is one of the negative numbers that tell tasks, notes and the two kinds of folder
    // apart.
    std::vector<std::pair<qint64, qint64>> Rows(qint32 Database) {
        TSyncInfoList rows(*DB, stToodledo);
        rows.Load(P->idThreadParam(), Database);
        std::vector<std::pair<qint64, qint64>> r;
        for (qsizetype i = 0; i < rows.Count(); ++i) r.push_back({rows[i]->idRecord(), rows[i]->idLocalRecord()});
        return r;
    }
    // Uploads of tasks, new and changed, since this Server was made; deletions are not counted.
    // The number only grows, so a test that has already uploaded something keeps the earlier value
    // and compares with it.
    int Edits() const { return int(Server->RequestsTo("/3/tasks/edit.php").size() + Server->RequestsTo("/3/tasks/add.php").size()); }

    vexatest::TempFolder Secrets;
    std::unique_ptr<vexatest::TZoneScope> Zone;
    std::unique_ptr<ToodledoServer> Server;
    std::unique_ptr<TThreadParamList> Profiles;
    TThreadParam* P = nullptr;
    qint32 Home = 0;
    // With 2, conflicts are skipped unless a test asks for something else.
    int Choice = 2;
    int Cases = 0;
    QStringList Shown;
};

// Both sides start with a list, or folder, and an item of the same name. Pairing them must take
// nothing but new sync-info rows: no upload, no new folder and no second to-do.
TEST_F(TldSyncTest, firstRunPairsTheSameListAndTaskWithoutCopying) {
    AddTask(QStringLiteral("Buy milk"));
    const qint64 local = AddToDo(QStringLiteral("Buy milk"));
    Run();
    EXPECT_EQ(Edits(), 0);
    EXPECT_TRUE(Server->RequestsTo("/3/folders/add.php").empty());
    EXPECT_EQ(ToDoTitles(), QStringList({"Buy milk"}));
    ASSERT_EQ(Rows(-1).size(), 1u);
    EXPECT_EQ(Rows(-1)[0].second, local);
    // The row holds a hash and not the ID itself, so the service's ID is hashed the same way
    // before comparing.
    EXPECT_EQ(Rows(-1)[0].first, TextHash64(Server->FindTask(QStringLiteral("Buy milk")).ID));
    ASSERT_EQ(Rows(-4).size(), 1u);
    EXPECT_EQ(Rows(-4)[0], std::make_pair(TextHash64(HomeFolder()), qint64(Home)));
    // The client's rotated refresh token went back into the profile.
    EXPECT_EQ(P->Params().Values(QStringLiteral("RefreshToken")), Server->CurrentRefreshToken());
    // An unchanged second run changes nothing on either side.
    Later(60);
    Run();
    EXPECT_EQ(Edits(), 0);
    EXPECT_EQ(ToDoTitles(), QStringList({"Buy milk"}));
}

// Each direction with deletions on and off over the pair cases: a new local
// to-do, a new task, a pair whose task went and a pair whose to-do went.
TEST_F(TldSyncTest, everyDirectionHandlesNewAndDeletedItemsAsItsRulesSay) {
    // Both directions with deletions: GoneRemote leaves the program, GoneLocal leaves Toodledo,
    // and new items cross over. Without deletions each of the two stays on the side that still has
    // it and is not copied back. In a one-way direction the leading side decides: with sdFromVexa,
    // GoneRemote is uploaded again and NewRemote does not come in; deletions also remove NewRemote
    // and GoneLocal from Toodledo. sdToVexa is the mirror image.
    const struct {
        TSyncDirection Dir;
        bool Delete;
        QStringList Local; // the to-dos afterwards
        QStringList Remote; // the tasks afterwards
    } cases[] = {
        {sd2Way, true, {"Keep", "NewLocal", "NewRemote"}, {"Keep", "NewLocal", "NewRemote"}},
        {sd2Way, false, {"GoneRemote", "Keep", "NewLocal", "NewRemote"}, {"GoneLocal", "Keep", "NewLocal", "NewRemote"}},
        {sdFromVexa, true, {"GoneRemote", "Keep", "NewLocal"}, {"GoneRemote", "Keep", "NewLocal"}},
        {sdFromVexa, false, {"GoneRemote", "Keep", "NewLocal"}, {"GoneLocal", "GoneRemote", "Keep", "NewLocal", "NewRemote"}},
        {sdToVexa, true, {"GoneLocal", "Keep", "NewRemote"}, {"GoneLocal", "Keep", "NewRemote"}},
        {sdToVexa, false, {"GoneLocal", "GoneRemote", "Keep", "NewLocal", "NewRemote"}, {"GoneLocal", "Keep", "NewRemote"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Dir) << " delete " << c.Delete);
        NewCase();
        AddToDo(QStringLiteral("Keep"));
        AddToDo(QStringLiteral("GoneRemote"));
        const qint64 goneLocal = AddToDo(QStringLiteral("GoneLocal"));
        // This run pairs the three items, so that the removals below are seen as deletions of
        // paired items and not as items that never had a counterpart.
        Run();
        ASSERT_EQ(TaskTitles(), QStringList({"GoneLocal", "GoneRemote", "Keep"}));
        Later(60);
        Server->RemoveTask(Server->FindTask(QStringLiteral("GoneRemote")).ID);
        DeleteToDos(*DB, QString::number(goneLocal), true);
        AddToDo(QStringLiteral("NewLocal"));
        AddTask(QStringLiteral("NewRemote"));
        // Direction and deletions are set only now, so all cases share the same preparation.
        P->SetDirection(c.Dir);
        P->SetDeleteItems(c.Delete);
        Run();
        EXPECT_EQ(ToDoTitles(), c.Local);
        EXPECT_EQ(TaskTitles(), c.Remote);
        // A run right after changes nothing more.
        Later(60);
        // A rule that sent an item back and forth would show here as further uploads, even if the
        // titles came out the same.
        const int edits = Edits();
        Run();
        EXPECT_EQ(ToDoTitles(), c.Local);
        EXPECT_EQ(TaskTitles(), c.Remote);
        EXPECT_EQ(Edits(), edits);
    }
}

TEST_F(TldSyncTest, aTaskChangedWithinTenSecondsOfThePairCountsAsUnchanged) {
    const QString id = AddTask(QStringLiteral("Plan"));
    const qint64 local = AddToDo(QStringLiteral("Plan"));
    Run();
    // The clock has not moved since the run, so this is the second in which the pair was made and
    // the base for the two distances below.
    const qint64 stamp = Server->Clock();
    const struct {
        int Seconds;
        QString Expected;
    } cases[] = {{9, QStringLiteral("Plan")}, {11, QStringLiteral("Plan B")}};
    // The order matters. At 9 seconds the new title must be ignored and "Plan" stays; at 11 it is
    // past the tolerance of 10 and comes in. After that the to-do is already "Plan B", so the
    // 9-second case could no longer be told apart.
    for (const auto& c : cases) {
        // Both rounds send the same title and differ only in the stamp, which is given outright
        // instead of being moved by the clock.
        Server->EditTask(id, {{QStringLiteral("title"), QStringLiteral("Plan B")},
                              {QStringLiteral("modified"), QString::number(stamp + c.Seconds)}});
        Run();
        EXPECT_EQ(ToDos().begin()->first, c.Expected) << c.Seconds;
        EXPECT_EQ(ToDos().begin()->second, local);
    }
}

// The user edits the to-do in the program while the run holds Toodledo's
// change for it: the edit stays, and the next run offers the two versions.
TEST_F(TldSyncTest, aToDoEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    const QString id = AddTask(QStringLiteral("Plan"));
    const qint64 local = AddToDo(QStringLiteral("Plan"));
    Run();
    Later(60);
    Server->EditTask(id, {{QStringLiteral("title"), QStringLiteral("Plan B")}});
    Later(60);
    // The new to-do's upload comes after the pass took Toodledo's change.
    AddToDo(QStringLiteral("Sent"));
    // Taken before the run, because the hook opens its own connection to this file while the run
    // is using DB.
    const QString file = DB->DatabaseName();
    std::atomic<bool> edited{false};
    Server->SetOnRequest([&](const vexatest::HttpRequest& R) {
        // Requests for other paths leave at the first condition and do not touch the flag. The
        // first upload gets false from exchange and goes on to edit; later uploads get true and
        // return, so the edit happens once. The flag is atomic because the hook may be called on
        // another thread than the test's.
        if (R.Path() != "/3/tasks/add.php" || edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(file);
        TToDoList l(other);
        l.Load(QString::number(local));
        l[0]->SetTitle(QStringLiteral("Plan local"));
        l.Store(false);
    });
    Run();
    // The hook refers to local variables of this test, so it is taken out as soon as it has done
    // its work.
    Server->SetOnRequest({});
    // Without this check the test could pass though the edit never fell into the middle of the
    // run.
    ASSERT_TRUE(edited);
    EXPECT_EQ(ToDoTitles(), QStringList({"Plan local", "Sent"}));
    Later(60);
    Choice = 0;
    Run();
    EXPECT_EQ(Shown, QStringList({"Plan B"}));
    EXPECT_EQ(Server->Task(id).F.at(QStringLiteral("title")), QStringLiteral("Plan local"));
    EXPECT_EQ(ToDoTitles(), QStringList({"Plan local", "Sent"}));
}

TEST_F(TldSyncTest, conflictsAreOfferedSkippedAndResolvedEachWay) {
    const QString id = AddTask(QStringLiteral("Call"));
    const qint64 local = AddToDo(QStringLiteral("Call"));
    Run();
    // One clock step followed by both edits: each lies 60 seconds after the pair, outside the
    // tolerance, and the two carry the same second.
    auto changeBoth = [&] {
        Later(60);
        RenameToDo(local, QStringLiteral("Call mum"));
        Server->EditTask(id, {{QStringLiteral("title"), QStringLiteral("Call dad")}});
    };
    changeBoth();
    Choice = 2;
    Run();
    EXPECT_EQ(Shown, QStringList({"Call dad"}));
    EXPECT_EQ(ToDoTitles(), QStringList({"Call mum"}));
    EXPECT_EQ(Server->Task(id).F.at(QStringLiteral("title")), QStringLiteral("Call dad"));
    // Skipped: offered again by the next run.
    Later(60);
    Run();
    EXPECT_EQ(Shown, QStringList({"Call dad"}));
    // The skipped conflict is still open, so it is resolved without changing anything again.
    Choice = 0;
    Run();
    EXPECT_EQ(Server->Task(id).F.at(QStringLiteral("title")), QStringLiteral("Call mum"));
    changeBoth();
    Choice = 1;
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Call dad"}));
    // Nothing may be offered now: resolving a conflict has to refresh the pair, or the old change
    // would come up in every run.
    Later(60);
    Run();
    EXPECT_TRUE(Shown.isEmpty());
    // Replaced without asking: the later change wins.
    Settings::Sync::ConflictReplace = true;
    Later(60);
    Server->EditTask(id, {{QStringLiteral("title"), QStringLiteral("Call dad now")}});
    // Toodledo's change is 60 seconds older than the local one, so the local title is the later of
    // the two and wins.
    Later(60);
    RenameToDo(local, QStringLiteral("Call mum now"));
    Run();
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Server->Task(id).F.at(QStringLiteral("title")), QStringLiteral("Call mum now"));
    EXPECT_EQ(ToDoTitles(), QStringList({"Call mum now"}));
    // Changed at the same second on both sides: Toodledo's version wins.
    Later(60);
    Server->EditTask(id, {{QStringLiteral("title"), QStringLiteral("Same second remote")}});
    // There is no clock step between the edits, which makes the stamps equal.
    RenameToDo(local, QStringLiteral("Same second local"));
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Same second remote"}));
}

TEST_F(TldSyncTest, aListAndATreeOfOneNameShareTheirFolderAndNotesPairByTitle) {
    P->SetItemTypes(ItemTypeBit(itToDo) | ItemTypeBit(itNote));
    const qint32 work = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                        "LastChanged) values (%1, 1, -1, -1, 'Work', current_timestamp)")
             .arg(work));
    Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 1, %1)")
             .arg(work));
    // The folder exists before the run, and both the list and the note tree have to find it by
    // name.
    const QString folder = Server->AddFolder(QStringLiteral("Work"));
    Server->AddNote({{QStringLiteral("title"), QStringLiteral("Idea")}, {QStringLiteral("folder"), folder},
                     {QStringLiteral("text"), QStringLiteral("remote text")}});
    // Only the titles agree; Toodledo's note has a text that this one was not given. The pair is
    // made all the same.
    const qint64 note = InsertNote(QStringLiteral("Idea"));
    Run();
    ASSERT_EQ(Rows(-3).size(), 1u);
    EXPECT_EQ(Rows(-3)[0], std::make_pair(TextHash64(folder), qint64(Tree)));
    EXPECT_EQ(Rows(-4).size(), 2u); // "Home" went as a new folder, "Work" paired
    // Work is used by the list and the tree together and Home makes the second. A third folder
    // would mean that one of them had not shared.
    EXPECT_EQ(Server->Folders().size(), 2u);
    ASSERT_EQ(Rows(-2).size(), 1u);
    EXPECT_EQ(Rows(-2)[0].second, note);
    EXPECT_TRUE(Server->RequestsTo("/3/notes/").size() == 1); // only the listing
    // A note with tabs goes with four blanks for each; a note without pages empty.
    Later(60);
    TNoteList notes(*DB);
    notes.LoadAccount(1);
    // The pages are loaded separately from the notes, so this must come before Tabs is used. A
    // note may have none, hence the AddNew below.
    notes.LoadTabs(false);
    TNote* n = notes.Get(notes.IndexOfItem(note));
    if (n->Tabs().Count() == 0) n->Tabs().AddNew();
    n->Tabs().Get(0)->SetText(QStringLiteral("a\tb"));
    notes.Store(false);
    InsertNote(QStringLiteral("Bare"));
    Run();
    EXPECT_EQ(Server->FindNote(QStringLiteral("Idea")).F.at(QStringLiteral("text")), QStringLiteral("a    b"));
    EXPECT_EQ(Server->FindNote(QStringLiteral("Bare")).F.at(QStringLiteral("text")), QString());
}

TEST_F(TldSyncTest, noteConflictsAreResolvedEachWay) {
    P->SetItemTypes(ItemTypeBit(itNote));
    const qint64 local = InsertNote(QStringLiteral("Draft"));
    Run();
    ASSERT_EQ(Rows(-2).size(), 1u);
    const QString id = Server->FindNote(QStringLiteral("Draft")).ID;
    auto rename = [&](const QString& Title) {
        TNoteList notes(*DB);
        notes.LoadAccount(1);
        notes.Get(notes.IndexOfItem(local))->SetTitle(Title);
        notes.Store(false);
    };
    auto localTitle = [&] {
        TNoteList notes(*DB);
        notes.LoadAccount(1);
        return notes.Get(notes.IndexOfItem(local))->Title();
    };
    const struct {
        int Choice;
        QString Local;
        QString Remote;
    } cases[] = {{2, QStringLiteral("Mine 2"), QStringLiteral("Theirs 2")},
                 {0, QStringLiteral("Mine 0"), QStringLiteral("Mine 0")},
                 {1, QStringLiteral("Theirs 1"), QStringLiteral("Theirs 1")}};
    // One pair goes through all three answers. The skipped round comes first and leaves its
    // conflict open; the next round gives both sides new titles, so the answer is always tested on
    // fresh ones.
    for (const auto& c : cases) {
        Later(60);
        rename(QStringLiteral("Mine %1").arg(c.Choice));
        Server->EditNote(id, {{QStringLiteral("title"), QStringLiteral("Theirs %1").arg(c.Choice)}});
        // The second step makes the run later than both changes.
        Later(60);
        Choice = c.Choice;
        Run();
        EXPECT_EQ(Shown, QStringList({QStringLiteral("Theirs %1").arg(c.Choice)}));
        EXPECT_EQ(localTitle(), c.Local);
        EXPECT_EQ(Server->Note(id).F.at(QStringLiteral("title")), c.Remote);
    }
}

// The user edits the note's title or its text in the program while the run
// holds Toodledo's change for it: the edit stays, and the next run offers
// the two versions.
TEST_F(TldSyncTest, aNoteEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    P->SetItemTypes(ItemTypeBit(itNote));
    // An empty Title or Text means that this part is not edited. The kept values are the program's
    // whole note: with only the text edited, the title stays "Draft 2", as that case is the second
    // round, and nothing of Toodledo's version is mixed in.
    const struct {
        QString Title, Text; // the edit during the run
        QString KeptTitle, KeptText;
    } cases[] = {{QStringLiteral("Mine"), QString(), QStringLiteral("Mine"), QStringLiteral("first")},
                 {QString(), QStringLiteral("mine"), QStringLiteral("Draft 2"), QStringLiteral("mine")}};
    int round = 0;
    for (const auto& c : cases) {
        // The counter is raised here, and the titles in the rest of the loop depend on it.
        SCOPED_TRACE(++round);
        const qint64 local = InsertNote(QStringLiteral("Draft %1").arg(round));
        {
            TNoteList notes(*DB);
            notes.LoadAccount(1);
            notes.LoadTabs(false);
            TNote* n = notes.Get(notes.IndexOfItem(local));
            if (n->Tabs().Count() == 0) n->Tabs().AddNew();
            n->Tabs().Get(0)->SetText(QStringLiteral("first"));
            notes.Store(false);
        }
        Run();
        // The ID is fetched while the title still matches, because the service's note is renamed a
        // few lines further on.
        const QString id = Server->FindNote(QStringLiteral("Draft %1").arg(round)).ID;
        ASSERT_FALSE(id.isEmpty());
        Later(60);
        Server->EditNote(id, {{QStringLiteral("title"), QStringLiteral("Theirs")},
                              {QStringLiteral("text"), QStringLiteral("theirs")}});
        Later(60);
        // The new note's upload comes after the pass took Toodledo's change.
        InsertNote(QStringLiteral("Fresh %1").arg(round));
        const QString file = DB->DatabaseName();
        std::atomic<bool> edited{false};
        Server->SetOnRequest([&](const vexatest::HttpRequest& R) {
            // Same one-time gate as in the to-do test, here on the upload of the note "Fresh".
            if (R.Path() != "/3/notes/add.php" || edited.exchange(true)) return;
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(file);
            TNoteList notes(other);
            notes.LoadAccount(1);
            notes.LoadTabs(false);
            TNote* n = notes.Get(notes.IndexOfItem(local));
            if (!c.Title.isEmpty()) n->SetTitle(c.Title);
            if (!c.Text.isEmpty()) n->Tabs().Get(0)->SetText(c.Text);
            notes.Store(false);
        });
        Run();
        Server->SetOnRequest({});
        ASSERT_TRUE(edited);
        auto localNote = [&] {
            TNoteList notes(*DB);
            notes.LoadAccount(1);
            notes.LoadTabs(false);
            TNote* n = notes.Get(notes.IndexOfItem(local));
            return std::make_pair(n->Title(), n->Tabs().Count() ? n->Tabs().Get(0)->Text() : QString());
        };
        EXPECT_EQ(localNote(), std::make_pair(c.KeptTitle, c.KeptText));
        Later(60);
        Choice = 0;
        Run();
        // Both rounds use one profile and one service. A conflict left open by the first would be
        // offered again in the second and make this list longer.
        EXPECT_EQ(Shown, QStringList({QStringLiteral("Theirs")}));
        EXPECT_EQ(Server->Note(id).F.at(QStringLiteral("title")), c.KeptTitle);
        EXPECT_EQ(Server->Note(id).F.at(QStringLiteral("text")), c.KeptText);
        EXPECT_EQ(localNote(), std::make_pair(c.KeptTitle, c.KeptText));
    }
}

TEST_F(TldSyncTest, aFolderWithTasksInItIsNotDeletedWithItsList) {
    const qint32 spare = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                        "LastChanged) values (%1, 1, -1, -1, 'Spare', current_timestamp)")
             .arg(spare));
    Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 1, %1)")
             .arg(spare));
    AddTask(QStringLiteral("Stays"));
    Run();
    // Home was made along with the task; Spare had no folder, so the run created one.
    ASSERT_EQ(Server->Folders().size(), 2u);
    Later(60);
    // Both lists go while their folders are paired and the profile allows deletions, so only the
    // task in Home can make a difference between the two folders.
    TToDoListInfoList lists(*DB);
    lists.Load();
    lists.DeleteItem(qint64(Home), true, false);
    lists.DeleteItem(qint64(spare), true, false);
    Run();
    // "Spare" held nothing and went; "Home" still holds the task.
    ASSERT_EQ(Server->Folders().size(), 1u);
    EXPECT_EQ(Server->Folders()[0].F.at(QStringLiteral("name")), QStringLiteral("Home"));
}

TEST_F(TldSyncTest, privateItemsStayHomeWithoutExportPrivate) {
    Settings::Options::ExportPrivate = false;
    P->SetItemTypes(ItemTypeBit(itToDo) | ItemTypeBit(itNote));
    InsertNote(QStringLiteral("Secret note"), 0, 0, -1, 1);
    const QString folder = Server->AddFolder(QStringLiteral("Work"));
    Server->AddNote({{QStringLiteral("title"), QStringLiteral("Their secret")}, {QStringLiteral("folder"), folder},
                     {QStringLiteral("private"), QStringLiteral("1")}});
    AddToDo(QStringLiteral("My secret"), 0, true);
    Run();
    // FindNote and FindTask answer with an empty ID when nothing matches.
    EXPECT_TRUE(Server->FindNote(QStringLiteral("Secret note")).ID.isEmpty());
    EXPECT_TRUE(Server->FindTask(QStringLiteral("My secret")).ID.isEmpty());
    TNoteList notes(*DB);
    notes.LoadAccount(1);
    EXPECT_EQ(notes.IndexOfItem(QStringLiteral("Their secret")), -1);
    // Deletions are on and this note has no counterpart in the program. Being left out for privacy
    // must not be taken for having been deleted here.
    EXPECT_FALSE(Server->FindNote(QStringLiteral("Their secret")).ID.isEmpty());
}

TEST_F(TldSyncTest, aCancelInTheToDoPassStoresNothing) {
    AddTask(QStringLiteral("Fetched"));
    AddToDo(QStringLiteral("Sent"));
    // Run works on this thread, so the thread's ID is taken here and handed to the hook, which
    // need not be called on the same one.
    const quint32 me = StatusThreadID();
    Server->SetOnRequest([me](const vexatest::HttpRequest& R) {
        if (R.Path() == "/3/tasks/add.php")
            if (TStatusPtr s = FindStatus(me)) s->Cancel = true;
    });
    Run();
    // "Fetched" had already been taken from the service when the cancel came, yet neither the
    // to-do nor a pair row may be left behind, nor an open transaction.
    EXPECT_EQ(ToDoTitles(), QStringList({"Sent"}));
    EXPECT_TRUE(Rows(-1).empty());
    EXPECT_FALSE(DB->InTransaction(1));
    // Otherwise an upload in the next run would cancel that one as well.
    Server->SetOnRequest({});
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Fetched", "Sent"}));
    EXPECT_EQ(Rows(-1).size(), 2u);
}

// The pairs of what a run fetched are stored with the to-dos they pair: a
// run ended right after that store (before anything else of the run) finds
// them paired next time, and nothing comes in twice.
TEST_F(TldSyncTest, aRunEndedAfterItsStoreFindsWhatItFetchedPaired) {
    AddTask(QStringLiteral("Fetched"));
    AddToDo(QStringLiteral("Sent"));
    // The folders' pass stores first, the to-dos' second.
    int stores = 0;
    // The counter moves only at point 1, because the second condition is not evaluated for other
    // points. The first hit passes and the second throws, just after the to-dos were stored.
    Reconcile::SetStorePointHookForTesting([&stores](int Point) {
        if (Point == 1 && ++stores == 2) throw EVexaError(QStringLiteral("ended here"));
    });
    EXPECT_ANY_THROW(Run());
    // The hook refers to the local counter and would also end the next run, so it is removed
    // first.
    Reconcile::SetStorePointHookForTesting({});
    EXPECT_FALSE(DB->InTransaction(1));
    // In contrast to a cancel, the store has already happened, so both the to-dos and their pair
    // rows must be there.
    EXPECT_EQ(ToDoTitles(), QStringList({"Fetched", "Sent"}));
    EXPECT_EQ(Rows(-1).size(), 2u);
    // Taken after the ended run, since that one had already uploaded "Sent".
    const int edits = Edits();
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Fetched", "Sent"}));
    EXPECT_EQ(TaskTitles(), QStringList({"Fetched", "Sent"}));
    EXPECT_EQ(Rows(-1).size(), 2u);
    EXPECT_EQ(Edits(), edits);
}

TEST_F(TldSyncTest, tokensGoBackAfterAFailedConnect) {
    Server->FailNext("/3/account/get.php", 500, 1);
    const QString before = Server->CurrentRefreshToken();
    EXPECT_THROW(Run(), EVexaError);
    // The token was exchanged before the failing request. If the new one were lost with the error,
    // the profile would be left with a token the service has replaced.
    EXPECT_NE(Server->CurrentRefreshToken(), before);
    EXPECT_EQ(P->Params().Values(QStringLiteral("RefreshToken")), Server->CurrentRefreshToken());
    // A second list reads the profile from the database, which shows that the token was stored and
    // not just changed in P.
    TThreadParamList stored(*DB);
    stored.Load(P->idThreadParam());
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->Params().Values(QStringLiteral("RefreshToken")), Server->CurrentRefreshToken());
    Run(); // the stored pair still works
}

TEST_F(TldSyncTest, loadsThatCannotBeTrustedDeleteNothing) {
    // Subtasks need a paid account, so this comes before the parent is set.
    Server->SetPro(true);
    const QString parent = AddTask(QStringLiteral("Parent"));
    const QString child = AddTask(QStringLiteral("Child"));
    Server->EditTask(child, {{QStringLiteral("parent"), parent}});
    Run();
    ASSERT_EQ(ToDoTitles(), QStringList({"Child", "Parent"}));
    Later(60);
    // The subtask names a parent that is not delivered: it stays, as a
    // top-level task, and nothing is deleted on either side.
    Server->EditTask(child, {{QStringLiteral("parent"), QStringLiteral("424242")}});
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Child", "Parent"}));
    EXPECT_EQ(Server->Tasks().size(), 2u);
    // A page that says it holds nothing ends the run before anything is compared.
    for (int i = 0; i < 3; ++i) AddTask(QStringLiteral("More %1").arg(i));
    Run();
    ASSERT_EQ(ToDoTitles().size(), 5);
    // With two tasks a page, five tasks take several requests. An empty page among them, taken at
    // its word, would make the missing tasks look deleted on Toodledo, and with deletions on their
    // to-dos would go.
    Server->SetPageSize(2);
    Server->FailNext("/3/tasks/get.php", ToodledoServer::EmptyPage, 1, 1);
    Later(60);
    try {
        Run();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        // The text is compared too, so that another error in the run does not pass for the
        // expected one.
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
    }
    EXPECT_EQ(ToDoTitles().size(), 5);
    EXPECT_EQ(Server->Tasks().size(), 5u);
}

// A folder deleted on Toodledo while its list stays here (no deletions):
// the list's to-dos go up without a folder, and the runs go on.
TEST_F(TldSyncTest, aToDoWhoseListLostItsFolderGoesUpWithoutAFolder) {
    AddToDo(QStringLiteral("Old"));
    Run();
    ASSERT_EQ(Server->Folders().size(), 1u);
    Later(60);
    // With deletions off, the list outlives its folder, which leaves a list whose paired folder no
    // longer exists.
    P->SetDeleteItems(false);
    Server->RemoveFolder(Server->FindFolder(QStringLiteral("Home")).ID);
    AddToDo(QStringLiteral("New one"));
    // The second pass checks that the state after the first is stable and does not fail or upload
    // "New one" again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_NO_THROW(Run());
        Later(60);
    }
    EXPECT_EQ(TaskTitles(), (QStringList{QStringLiteral("New one"), QStringLiteral("Old")}));
    for (const auto& t : Server->Tasks())
        if (t.F.at(QStringLiteral("title")) == QLatin1String("New one"))
            EXPECT_EQ(t.F.at(QStringLiteral("folder")), QStringLiteral("0"));
    EXPECT_EQ(Rows(-1).size(), 2u);
    EXPECT_EQ(ToDoTitles(), (QStringList{QStringLiteral("New one"), QStringLiteral("Old")}));
}

TEST_F(TldSyncTest, subtasksGoOneLevelDeepOnAPaidAccountOnly) {
    for (const bool pro : {true, false}) {
        SCOPED_TRACE(pro);
        NewCase();
        // Must follow NewCase, which replaces the service and with it this flag.
        Server->SetPro(pro);
        TToDoList l(*DB);
        TToDo* top = l.AddNew();
        top->SetTitle(QStringLiteral("Top"));
        top->SetidList(Home);
        TToDo* child = l.AddNew();
        child->SetTitle(QStringLiteral("Child"));
        child->SetidList(Home);
        // The parent's ID is used before anything is stored; AddNew has already given it one.
        child->SetidParent(top->idItem());
        TToDo* grandchild = l.AddNew();
        grandchild->SetTitle(QStringLiteral("Grandchild"));
        grandchild->SetidList(Home);
        grandchild->SetidParent(child->idItem());
        l.Store(false);
        Run();
        const QString topID = Server->FindTask(QStringLiteral("Top")).ID;
        // Tells a task without the field ("none") from one sent as top-level ("0").
        const auto parentOf = [&](const char* Title) {
            const auto f = Server->FindTask(QString::fromLatin1(Title)).F;
            const auto it = f.find(QStringLiteral("parent"));
            return it == f.end() ? QStringLiteral("none") : it->second;
        };
        EXPECT_EQ(parentOf("Child"), pro ? topID : QStringLiteral("0"));
        // Toodledo has a single level of subtasks, so the grandchild goes to the top even on a
        // paid account instead of moving under "Top".
        EXPECT_EQ(parentOf("Grandchild"), QStringLiteral("0"));
        // The next run finds nothing to change.
        Later(60);
        // The flattened tasks differ in structure from the to-dos. The run must not read this as a
        // change, or it would upload them again each time.
        const int edits = Edits();
        Run();
        EXPECT_EQ(Edits(), edits);
        EXPECT_EQ(ToDoTitles(), QStringList({"Child", "Grandchild", "Top"}));
    }
}

// Towards the program with deletions, the program's own to-dos go; a parent
// takes its subtasks along, and the run goes on over the ones that went with
// it without touching them again.
TEST_F(TldSyncTest, subtasksDeletedWithTheirParentAreNotDeletedTwice) {
    NewCase();
    Settings::Trash::Enabled = true;
    {
        TToDoList l(*DB);
        TToDo* top = l.AddNew();
        top->SetTitle(QStringLiteral("Top"));
        top->SetidList(Home);
        TToDo* child = l.AddNew();
        child->SetTitle(QStringLiteral("Child"));
        child->SetidList(Home);
        child->SetidParent(top->idItem());
        TToDo* grandchild = l.AddNew();
        grandchild->SetTitle(QStringLiteral("Grandchild"));
        grandchild->SetidList(Home);
        grandchild->SetidParent(child->idItem());
        l.Store(false);
    }
    AddToDo(QStringLiteral("Alone"));
    AddTask(QStringLiteral("Theirs"));
    // Toodledo leads here, so the four to-dos without a task there are to be deleted and "Theirs"
    // comes in.
    P->SetDirection(sdToVexa);
    P->SetDeleteItems(true);
    Run();
    EXPECT_EQ(ToDoTitles(), QStringList({"Theirs"}));
    EXPECT_EQ(TaskTitles(), QStringList({"Theirs"}));
    // TearDown does not cover this setting, so the test puts it back itself.
    Settings::Trash::Enabled.Reset();
}

TEST_F(TldSyncTest, oddRemoteInputComesInWithoutFailingTheRun) {
    // A repeat rule the reader refuses: the to-do comes without one.
    Server->AddTask({{QStringLiteral("title"), QStringLiteral("Odd rule")}, {QStringLiteral("repeat"), QStringLiteral("MP1")},
                     {QStringLiteral("folder"), HomeFolder()}});
    // Characters beyond Latin, angle brackets, an ampersand and quotes have to arrive unchanged,
    // neither escaped nor cut.
    Server->AddTask({{QStringLiteral("title"), QStringLiteral("\u65e5\u672c <&> \"q\"")}, {QStringLiteral("folder"), HomeFolder()}});
    Run();
    // QString compares by code unit, so "Odd rule" sorts before the title that begins with the
    // non-Latin characters.
    EXPECT_EQ(ToDoTitles(), QStringList({"Odd rule", "\u65e5\u672c <&> \"q\""}));
    TToDoList l(*DB);
    l.Load(QString::number(ToDos().at(QStringLiteral("Odd rule"))));
    ASSERT_EQ(l.Count(), 1);
    EXPECT_FALSE(l[0]->IsRepeating());
    // A rule the reader takes comes in as one.
    Later(60);
    // The start date goes along with the rule, which gives the two-week repetition a day to begin
    // on.
    Server->EditTask(Server->FindTask(QStringLiteral("Odd rule")).ID,
                     {{QStringLiteral("repeat"), QStringLiteral("FREQ=WEEKLY;INTERVAL=2")},
                      {QStringLiteral("startdate"), QString::number(TldDateTimeToUnix(Day))}});
    Run();
    // A new list is needed, as the one above still holds the to-do as it was before this run.
    TToDoList again(*DB);
    again.Load(QString::number(ToDos().at(QStringLiteral("Odd rule"))));
    EXPECT_TRUE(again[0]->IsRepeating());
}

TEST_F(TldSyncTest, theTrafficLogHoldsNoTokenOrSecret) {
    Settings::Sync::FullLogs = true;
    AddToDo(QStringLiteral("Logged"));
    // The log is opened before the run and kept until its file name has been read.
    std::unique_ptr<TThreadLog> log(GetThreadLog(QStringLiteral("ToodledoSync")));
    Run();
    const QString file = log->FileName();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    // Checked first, because an empty log would satisfy all the checks below.
    EXPECT_TRUE(text.contains(QStringLiteral("/3/tasks/add.php"))) << text.left(2000).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tld-access-")));
    EXPECT_FALSE(text.contains(QStringLiteral("tld-refresh-")));
    // HTTP basic authentication sends the client name and secret as one Base64 text, in which a
    // search for the plain secret finds nothing. Both forms are therefore looked for.
    EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray("vexaplanner2:tld-secret").toBase64())));
    EXPECT_FALSE(text.contains(QStringLiteral("tld-secret")));
}

} // namespace
