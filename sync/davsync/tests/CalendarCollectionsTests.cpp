// The calendars and to-do lists of a cloud account against its CalDAV
// collections, one collection per calendar and list, on the loopback
// server: runs ended at a store point, edits made while a run holds the
// calendars, the to-do lists' pass and the run's log lines.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Folders.h"
#include "core/utils/ItemID.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/framework/tests/InterleavingTable.h"

#include <algorithm>
#include <atomic>
#include <memory>

using namespace vexatest;
using namespace CloudSync;

namespace {

const TDateTime CollBase = TDateTime::Encode(2026, 5, 4, 8, 0, 0);

class CollectionsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(CollBase);
        Server->EnableCalDAV();
        RegisterCalendarWorker();
        RegisterFakes({cwTemplates, cwCategories, cwToDos});
        // The events kind notes which calendars the collections worker found
        // unchanged on the server, once that worker is done.
        TCloudWorkers::Register(cwTasks, [this](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            return std::make_unique<TFakeWorker>(M, Stored, [this](TFakeWorker& Self) {
                TCalendarSyncThread* cal = CalendarWorker(Self.ThreadManager());
                if (!cal || !Self.WaitEvent(cal->SyncDoneEvent())) return;
                NoChange = cal->CalNoChange();
            });
        });
    }
    // A profile with a collection per calendar and list.
    qint32 Profile(TItemTypes Types, TSyncDirection Direction = sd2Way, bool DeleteItems = true) {
        const qint32 id = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/remote.php/dav/"), Types,
                                     QStringLiteral("pw"), Direction, DeleteItems);
        TThreadParamList list(*DB);
        list.Load(id);
        list.Get(0)->Params().SetValue(QString(SyncParamKey::SyncCalendars), QStringLiteral("1"));
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
        if (id != 1) EnsureAccount(*DB, id, QStringLiteral("Cloud"));
        return id;
    }
    QString Sync(qint32 id) { return Run(*DB, id, stOwnCloud)->Error(); }
    static void Tick() { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0)); }

    QString Home() const { return Server->CalendarHomePath(); }
    // A collection of the home made on the server, for events or to-dos.
    void AddCollection(const QString& Name, const QString& Component = QStringLiteral("VEVENT")) {
        Server->AddCalendar(Home() + QStringLiteral("/c%1").arg(++FMade), Name, QString(), {Component});
    }
    QString PathOf(const QString& Name) const {
        for (const QString& child : Server->Children(Home()))
            if (Server->DisplayName(Home() + u'/' + child) == Name) return Home() + u'/' + child;
        return QString();
    }
    // Another client of the account, as a second program or the server's web page.
    std::unique_ptr<TCDCalendar> OtherClient(const QString& Name) const {
        auto c = std::make_unique<TCDCalendar>();
        c->SetUserName(QStringLiteral("ann"));
        c->SetPassword(QStringLiteral("pw"));
        c->SetBaseURL(Server->Address() + PathOf(Name) + u'/');
        return c;
    }
    // The collections of the home by name; with Component only those that hold it.
    QStringList ServerNames(const QString& Component = QString()) const {
        QStringList names;
        for (const QString& child : Server->Children(Home())) {
            const QString path = Home() + u'/' + child;
            if (!Server->IsCalendar(path)) continue;
            if (!Component.isEmpty() && !Server->Components(path).contains(Component)) continue;
            names << Server->DisplayName(path);
        }
        names.sort();
        return names;
    }

    static void AddCalendar(TDB& Db, qint32 idAccount, const QString& Name) {
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        TCalendar* c = list.AddNew();
        c->SetidAccount(idAccount);
        c->SetName(Name);
        list.Store(false);
    }
    static void RenameCalendar(TDB& Db, qint32 idAccount, const QString& From, const QString& To) {
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        TCalendar* c = list.FindCalendar(From);
        ASSERT_NE(c, nullptr) << From.toStdString();
        c->SetName(To);
        list.Store(false);
    }
    static void DeleteCalendar(TDB& Db, qint32 idAccount, const QString& Name) {
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        TCalendar* c = list.FindCalendar(Name);
        ASSERT_NE(c, nullptr) << Name.toStdString();
        list.DeleteItem(c->idItem(), false, false);
    }
    static QStringList CalendarNames(TDB& Db, qint32 idAccount) {
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->GetName();
        names.sort();
        return names;
    }
    static void AddToDoList(TDB& Db, qint32 idAccount, const QString& Name) {
        TToDoListInfoList list(Db);
        list.LoadAccount(idAccount);
        TTreeInfo* l = list.AddNew();
        l->SetidAccount(idAccount);
        l->SetName(Name);
        list.Store(false);
    }
    static QStringList ToDoListNames(TDB& Db, qint32 idAccount) {
        TToDoListInfoList list(Db);
        list.LoadAccount(idAccount);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->GetName();
        names.sort();
        return names;
    }
    qsizetype PairCount(qint32 idProfile, qint32 SubKey) const {
        TSyncInfoList pairs(*DB, stOwnCloud);
        pairs.Load(idProfile, SubKey);
        return pairs.Count();
    }

    int FMade = 0;
    QStringList NoChange;
};

// The interleavings of the engine over the calendars and the collections.
// Both sides changed is settled for the program's side (its own test
// below), so that row of the table is left out here.
class CollectionsInterleavingTest : public CollectionsTest,
                                    public ::testing::WithParamInterface<interleavings::TCase> {
protected:
    class TDriver : public interleavings::TDriver {
    public:
        TDriver(CollectionsInterleavingTest& Test, qint32 Profile) : F(Test), P(Profile) {}
        void AddLocal(const QString& Name) override { AddCalendar(*F.DB, P, Name); }
        void RenameLocal(const QString& From, const QString& To) override { RenameCalendar(*F.DB, P, From, To); }
        void DeleteLocal(const QString& Name) override { DeleteCalendar(*F.DB, P, Name); }
        void AddRemote(const QString& Name) override { F.AddCollection(Name); }
        void RenameRemote(const QString& From, const QString& To) override { F.OtherClient(From)->RenameCalendar(To); }
        void DeleteRemote(const QString& Name) override { F.OtherClient(Name)->DeleteCalendar(); }
        QString Sync(int&) override { return F.Sync(P); }
        QStringList Local() override { return CalendarNames(*F.DB, P); }
        QStringList Remote() override { return F.ServerNames(); }
        void Tick() override { CollectionsTest::Tick(); }
        bool ListsConflicts() const override { return false; }

    private:
        CollectionsInterleavingTest& F;
        const qint32 P;
    };
};

std::vector<interleavings::TCase> CollectionCases() {
    std::vector<interleavings::TCase> cases = interleavings::Cases();
    std::erase_if(cases, [](const interleavings::TCase& C) { return std::string(C.Name) == "bothEdited"; });
    return cases;
}

} // namespace

TEST_P(CollectionsInterleavingTest, nothingIsLostOrDoubled) {
    TDriver driver(*this, Profile(ItemTypeBit(itTask)));
    interleavings::RunCase(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, CollectionsInterleavingTest, ::testing::ValuesIn(CollectionCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Renamed on both sides since the pairing: the calendar's name goes to the
// collection, in every two-way run alike.
TEST_F(CollectionsTest, bothRenamedTheCalendarsNameWins) {
    const qint32 a = Profile(ItemTypeBit(itTask));
    AddCalendar(*DB, a, QStringLiteral("Ann"));
    ASSERT_EQ(Sync(a), QString());
    Tick();
    OtherClient(QStringLiteral("Ann"))->RenameCalendar(QStringLiteral("Bob"));
    Tick();
    RenameCalendar(*DB, a, QStringLiteral("Ann"), QStringLiteral("Cid"));
    Tick();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Sync(a), QString());
        EXPECT_EQ(CalendarNames(*DB, a), QStringList{QStringLiteral("Cid")});
        EXPECT_EQ(ServerNames(), QStringList{QStringLiteral("Cid")});
        Tick();
    }
}

// The user renames a calendar in the program while the run copies the
// collection's new name to it: the user's name stays, and the next run
// takes it to the server.
TEST_F(CollectionsTest, aCalendarRenamedDuringTheRunKeepsTheUsersName) {
    const qint32 a = Profile(ItemTypeBit(itTask));
    AddCollection(QStringLiteral("Work"));
    AddCalendar(*DB, a, QStringLiteral("Work"));
    ASSERT_EQ(Sync(a), QString());
    Tick();
    OtherClient(QStringLiteral("Work"))->RenameCalendar(QStringLiteral("Office"));
    Tick();
    const auto edited = EditDuringRun<TCalendarSyncThread>(
        7, DB->DatabaseName(), [a](TDB& Other) { RenameCalendar(Other, a, QStringLiteral("Work"), QStringLiteral("Home")); });
    ASSERT_EQ(Sync(a), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    EXPECT_EQ(CalendarNames(*DB, a), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(PairCount(a, CloudLayout::SubKeyCalendars), 1);
    Tick();
    ASSERT_EQ(Sync(a), QString());
    EXPECT_EQ(CalendarNames(*DB, a), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(ServerNames(), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(PairCount(a, CloudLayout::SubKeyCalendars), 1);
}

// A calendar made for a collection of the server may meet an identifier
// another calendar holds already and take another one at its insert: the
// pairing follows it, so the next run neither deletes the collection as
// one whose calendar went nor makes a second one.
TEST_F(CollectionsTest, aCalendarThatDrewATakenIdentifierStaysPairedWithItsCollection) {
    const qint32 a = Profile(ItemTypeBit(itTask));
    AddCollection(QStringLiteral("Trips"));
    const QString path = PathOf(QStringLiteral("Trips"));
    // Another account's calendar holds the identifier the run's next one draws.
    constexpr quint64 Seed = 20270101;
    EnsureAccount(*DB, 77, QStringLiteral("Other"));
    SeedRandomForTesting(Seed);
    {
        TCalendarList other(*DB);
        TCalendar* c = other.AddNew();
        c->SetidAccount(77);
        c->SetName(QStringLiteral("Taken"));
        other.Store(false);
    }
    auto seeded = std::make_shared<std::atomic<bool>>(false);
    TBaseOwnCloudThread::CheckpointHook() = [seeded](TBaseOwnCloudThread& W, int Step) {
        if (Step != 2 || *seeded || !dynamic_cast<TCalendarSyncThread*>(&W)) return;
        *seeded = true;
        SeedRandomForTesting(Seed);
    };
    ASSERT_EQ(Sync(a), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*seeded);
    ASSERT_EQ(CalendarNames(*DB, a), QStringList{QStringLiteral("Trips")});
    TCalendarList list(*DB);
    list.LoadAccount(a);
    const qint64 trips = list.FindCalendar(QStringLiteral("Trips"))->idItem();
    TSyncInfoList pairs(*DB, stOwnCloud);
    pairs.Load(a, CloudLayout::SubKeyCalendars);
    ASSERT_EQ(pairs.Count(), 1);
    EXPECT_EQ(pairs.Get(0)->idLocalRecord(), trips);
    Tick();
    Server->ClearRecords();
    ASSERT_EQ(Sync(a), QString());
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 0u);
    EXPECT_EQ(Server->RecordsOf("MKCALENDAR").size(), 0u);
    EXPECT_EQ(PathOf(QStringLiteral("Trips")), path);
    EXPECT_EQ(CalendarNames(*DB, a), QStringList{QStringLiteral("Trips")});
}

// The item workers leave alone the calendars whose collection kept its
// CTag since the last run; a pairing made in this run is no such calendar.
TEST_F(CollectionsTest, calendarsOfUnchangedCollectionsAreNamedToTheItemWorkers) {
    const qint32 a = Profile(ItemTypeBit(itTask));
    AddCollection(QStringLiteral("Work"));
    AddCalendar(*DB, a, QStringLiteral("Work"));
    ASSERT_EQ(Sync(a), QString());
    EXPECT_TRUE(NoChange.isEmpty()) << NoChange.join(u',').toStdString();
    TCalendarList list(*DB);
    list.LoadAccount(a);
    const QStringList work{QString::number(list.FindCalendar(QStringLiteral("Work"))->idItem())};
    Tick();
    ASSERT_EQ(Sync(a), QString());
    EXPECT_EQ(NoChange, work);
    // An event put into the collection on the server changes its CTag.
    Tick();
    Server->PutCalendarObject(PathOf(QStringLiteral("Work")) + QStringLiteral("/e1.ics"),
                              QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                                                "BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20260101T000000Z\r\n"
                                                "DTSTART:20260316T100000Z\r\nSUMMARY:E\r\nEND:VEVENT\r\n"
                                                "END:VCALENDAR\r\n"));
    ASSERT_EQ(Sync(a), QString());
    EXPECT_TRUE(NoChange.isEmpty()) << NoChange.join(u',').toStdString();
    Tick();
    ASSERT_EQ(Sync(a), QString());
    EXPECT_EQ(NoChange, work);
}

// The to-do lists' pass by direction: a list of the program goes up as a
// to-do collection, an unpaired to-do collection comes down or (from the
// program) is deleted; a collection of events is no to-do list's.
struct TListsCase {
    const char* Name;
    TSyncDirection Direction;
    QStringList Local;
    QStringList ToDoCollections;
};

class CollectionsListsTest : public CollectionsTest, public ::testing::WithParamInterface<TListsCase> {};

TEST_P(CollectionsListsTest, toDoListsFollowTheDirection) {
    const TListsCase& c = GetParam();
    const qint32 a = Profile(ItemTypeBit(itToDo), c.Direction);
    AddCollection(QStringLiteral("Chores"), QStringLiteral("VTODO"));
    AddCollection(QStringLiteral("Meetings"), QStringLiteral("VEVENT"));
    AddToDoList(*DB, a, QStringLiteral("Shopping"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Sync(a), QString());
        EXPECT_EQ(ToDoListNames(*DB, a), c.Local);
        EXPECT_EQ(ServerNames(QStringLiteral("VTODO")), c.ToDoCollections);
        EXPECT_EQ(ServerNames(QStringLiteral("VEVENT")), QStringList{QStringLiteral("Meetings")});
        EXPECT_EQ(PairCount(a, CloudLayout::SubKeyToDoListCollections), c.Local.size());
        Tick();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByDirection, CollectionsListsTest,
    ::testing::Values(TListsCase{"twoWay", sd2Way, {"Chores", "Shopping"}, {"Chores", "Shopping"}},
                      TListsCase{"fromVexa", sdFromVexa, {"Shopping"}, {"Shopping"}},
                      TListsCase{"toVexa", sdToVexa, {"Chores"}, {"Chores"}}),
    [](const ::testing::TestParamInfo<TListsCase>& I) { return std::string(I.param.Name); });

// The run's log keeps its lines for the calendars, in the order of the
// steps: paired by name, made here, made on the server, stored.
TEST_F(CollectionsTest, theRunLogNamesEachStepOfTheCalendars) {
    const qint32 a = Profile(ItemTypeBit(itTask));
    AddCollection(QStringLiteral("Work"));
    AddCalendar(*DB, a, QStringLiteral("Work"));
    AddCalendar(*DB, a, QStringLiteral("Private"));
    TempFolder logs;
    const QString oldLogs = LogsDir;
    const bool oldFull = Settings::Sync::FullLogs.Get();
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs = true;
    const QString error = Sync(a);
    LogsDir = oldLogs;
    Settings::Sync::FullLogs = oldFull;
    ASSERT_EQ(error, QString());
    const QString text = QString::fromUtf8(RunLogsText(logs.Path()));
    qsizetype at = 0;
    for (const char* line : {"Sync Calendars", "CalendarsCount=2", "SyncInfoCount=0", "ItemInfoCount=1", "Add1 ",
                             "Add5 Private", "CalendarsStore", "Sync Calendars OK"}) {
        const qsizetype next = text.indexOf(QString::fromLatin1(line), at);
        EXPECT_GE(next, 0) << line << "\n" << text.left(3000).toStdString();
        if (next >= 0) at = next;
    }
    EXPECT_EQ(ServerNames(), (QStringList{QStringLiteral("Private"), QStringLiteral("Work")}));
}
