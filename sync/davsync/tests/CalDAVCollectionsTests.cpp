// The container passes of a CalDAV run on their own (categories,
// calendars, to-do lists against the collections of the loopback CalDAV
// server): a pass ended at either store point or cancelled after its server
// writes leaves nothing to be done twice, a container the user renames
// while a pass holds the server's name keeps the user's name, a name taken
// from the server is kept in its pair, a creation or deletion the server
// refuses leaves the pairs as they were and the rest of the pass stored,
// and a collection deleted on the server takes its container's items to
// the trash only when deletions are on.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalDAVSyncCollections.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/framework/ReconcilePass.h"

#include <stdexcept>

using namespace vexatest;
using namespace CalDAVSync;

namespace {

enum class TContainers { Categories, Calendars, ToDoLists };

const char* NameOf(TContainers Kind) {
    static const char* const names[] = {"categories", "calendars", "to-do lists"};
    return names[int(Kind)];
}

class CalDAVCollectionsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        SetLangTexts({{899, QStringLiteral("None")},
                      {4299, QStringLiteral("Rename the list")},
                      {5807, QStringLiteral("%s: %s")}});
        TDateTime::SetClockForTesting(At(0));
        Server->EnableCalDAV();
        Server->SetDefaultComponents({QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    }
    void TearDown() override {
        Reconcile::SetStorePointHookForTesting({});
        RefusedItems().clear();
        Server->SetOnRequest({});
        CloudSyncTest::TearDown();
    }
    static TDateTime At(int Minutes) { return TDateTime::Encode(2026, 3, 10, 8, Minutes, 0); }
    QString Home() const { return Server->CalendarHomePath(); }
    QString URL() const { return Server->Address() + Home() + u'/'; }
    static QStringList Components(TContainers Kind) {
        return {Kind == TContainers::ToDoLists ? QStringLiteral("VTODO") : QStringLiteral("VEVENT")};
    }
    void AddCollection(TContainers Kind, const QString& Path, const QString& Name) {
        Server->AddCalendar(Home() + u'/' + Path, Name, QString(), Components(Kind));
    }
    qint32 Profile(TContainers Kind, bool DeleteItems = true) {
        const qint32 id = AddProfile(*DB, stCalDav, URL(), ItemTypeBit(itTask) | ItemTypeBit(itToDo),
                                     QStringLiteral("pw"), sd2Way, DeleteItems);
        if (Kind == TContainers::Calendars) {
            TThreadParamList list(*DB);
            list.Load(id);
            list.FindParam(id)->Params().SetValue(QStringLiteral("SyncCalendars"), QStringLiteral("1"));
            list.FindParam(id)->Store(false);
            EnsureAccount(*DB, id, QStringLiteral("Cloud"));
        }
        return id;
    }
    std::unique_ptr<TCDCalendar> Client(const QString& Path = QString()) {
        auto c = std::make_unique<TCDCalendar>();
        c->SetUserName(QStringLiteral("ann"));
        c->SetPassword(QStringLiteral("pw"));
        c->SetBaseURL(Path.isEmpty() ? URL() : URL() + Path + u'/');
        return c;
    }
    // One pass of the kind, its lists loaded as the run loads them.
    bool RunPass(TContainers Kind, qint32 Profile) {
        TThreadParamList plist(*DB);
        plist.Load(Profile);
        TThreadParam& p = *plist.FindParam(Profile);
        auto c = Client();
        c->GetCalendars();
        switch (Kind) {
        case TContainers::Categories: {
            TCategoryList cats(*DB);
            return SyncCategoryCollections(*DB, *c, cats, p);
        }
        case TContainers::Calendars: {
            TCalendarList cals(*DB);
            cals.LoadAccount(Profile);
            return SyncCalendarCollections(*DB, *c, cals, p);
        }
        case TContainers::ToDoLists: {
            TToDoListInfoList lists(*DB);
            lists.LoadAccount(1);
            return SyncToDoListCollections(*DB, *c, lists, p);
        }
        }
        return false;
    }
    // The containers of the kind: categories, the profile's calendars, the
    // local account's to-do lists.
    static QStringList LocalNames(TDB& Db, TContainers Kind, qint32 Profile) {
        QStringList names;
        if (Kind == TContainers::Categories) {
            TCategoryList cats(Db);
            cats.Load(CategoryTypeBit(ctCategory));
            for (qsizetype i = 0; i < cats.Count(); ++i) names << cats.Get(i)->GetName();
        } else if (Kind == TContainers::Calendars) {
            TCalendarList cals(Db);
            cals.LoadAccount(Profile);
            for (qsizetype i = 0; i < cals.Count(); ++i) names << cals.Get(i)->GetName();
        } else {
            TToDoListInfoList lists(Db);
            lists.LoadAccount(1);
            for (qsizetype i = 0; i < lists.Count(); ++i) names << lists.Get(i)->GetName();
        }
        return names;
    }
    // A new container; a category gets an event, else it never goes up.
    void AddLocal(TContainers Kind, qint32 Profile, const QString& Name) {
        if (Kind == TContainers::Categories) {
            TCategoryList cats(*DB);
            cats.Load();
            const qint32 id = cats.FindCategory(Name, true);
            cats.Store(false);
            TTaskList events(*DB);
            TTask* t = events.AddNew();
            t->SetTitle(Name + QStringLiteral(" event"));
            t->SetStartTime(TDateTime::Encode(2026, 3, 18, 9, 0, 0));
            t->SetEndTime(TDateTime::Encode(2026, 3, 18, 10, 0, 0));
            t->Category().SetidCategory(id);
            events.Store(false, false);
        } else if (Kind == TContainers::Calendars) {
            TCalendarList cals(*DB);
            cals.LoadAccount(Profile);
            TCalendar* c = cals.AddNew();
            c->SetidAccount(Profile);
            c->SetName(Name);
            cals.Store(false);
        } else {
            TToDoListInfoList lists(*DB);
            lists.LoadAccount(1);
            lists.AddNew()->SetName(Name);
            lists.Store(false);
        }
    }
    // Renames the container through Db (another connection stands for a
    // window of the program).
    static void RenameLocal(TDB& Db, TContainers Kind, qint32 Profile, const QString& From, const QString& To) {
        if (Kind == TContainers::Categories) {
            TCategoryList cats(Db);
            cats.Load();
            const qsizetype at = cats.IndexOfCategory(From);
            ASSERT_GE(at, 0);
            cats.Get(at)->SetName(To);
            cats.Store(false);
        } else if (Kind == TContainers::Calendars) {
            TCalendarList cals(Db);
            cals.LoadAccount(Profile);
            TCalendar* c = cals.FindCalendar(From);
            ASSERT_NE(c, nullptr);
            c->SetName(To);
            cals.Store(false);
        } else {
            TToDoListInfoList lists(Db);
            lists.LoadAccount(1);
            for (qsizetype i = 0; i < lists.Count(); ++i)
                if (lists.Get(i)->GetName() == From) lists.Get(i)->SetName(To);
            lists.Store(false);
        }
    }
    QStringList ServerNames() const {
        QStringList names;
        for (const QString& child : Server->Children(Home()))
            if (Server->IsCalendar(Home() + u'/' + child)) names << Server->DisplayName(Home() + u'/' + child);
        return names;
    }
    static qint32 PairKey(TContainers Kind) {
        return Kind == TContainers::Categories ? -2 : Kind == TContainers::Calendars ? -4 : -3;
    }
    // The stored pairs of the kind: collection key -> hash.
    QMap<qint64, qint32> Pairs(TContainers Kind, qint32 Profile) {
        TSyncInfoList pairs(*DB, stCalDav);
        pairs.Load(Profile, PairKey(Kind));
        QMap<qint64, qint32> out;
        for (qsizetype i = 0; i < pairs.Count(); ++i) out.insert(pairs.Get(i)->idRecord(), pairs.Get(i)->Hash());
        return out;
    }
    size_t Writes() const {
        return Server->RecordsOf("MKCALENDAR").size() + Server->RecordsOf("PROPPATCH").size() +
               Server->RecordsOf("DELETE").size();
    }
    // The id of the container of that name (0: none).
    qint64 LocalID(TContainers Kind, qint32 Profile, const QString& Name) {
        if (Kind == TContainers::Categories) {
            TCategoryList cats(*DB);
            cats.Load();
            const qsizetype at = cats.IndexOfCategory(Name);
            return at < 0 ? 0 : cats.Get(at)->idCategory();
        }
        if (Kind == TContainers::Calendars) {
            TCalendarList cals(*DB);
            cals.LoadAccount(Profile);
            TCalendar* c = cals.FindCalendar(Name);
            return c ? c->idItem() : 0;
        }
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == Name) return lists.Get(i)->idItem();
        return 0;
    }
    // Deletes the container as the program does (a calendar or list to the trash).
    void DeleteLocal(TContainers Kind, qint32 Profile, const QString& Name) {
        const qint64 id = LocalID(Kind, Profile, Name);
        ASSERT_NE(id, 0);
        if (Kind == TContainers::Categories) {
            TCategoryList cats(*DB);
            cats.Load();
            cats.DeleteCategory(qint32(id), false);
        } else if (Kind == TContainers::Calendars) {
            TCalendarList cals(*DB);
            cals.LoadAccount(Profile);
            cals.DeleteItem(id, true, false);
        } else {
            TToDoListInfoList lists(*DB);
            lists.LoadAccount(1);
            lists.DeleteItem(id, true, false);
        }
    }
    // An item in the container: an event of the category or calendar, a
    // to-do of the list. Answers its id.
    qint64 AddItem(TContainers Kind, qint64 Container, const QString& Title) {
        if (Kind == TContainers::ToDoLists) {
            TToDoList list(*DB);
            TToDo* t = list.AddNew();
            t->SetTitle(Title);
            t->SetidList(qint32(Container));
            list.Store(false);
            return t->idItem();
        }
        TTaskList events(*DB);
        TTask* t = events.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(TDateTime::Encode(2026, 3, 18, 9, 0, 0));
        t->SetEndTime(TDateTime::Encode(2026, 3, 18, 10, 0, 0));
        if (Kind == TContainers::Categories) t->Category().SetidCategory(qint32(Container));
        else t->SetidCalendar(qint32(Container));
        events.Store(false, false);
        return t->idItem();
    }
    // The item's status: 0 in use, 1 in the trash, -1 gone for good.
    qint32 ItemStatus(TContainers Kind, qint64 ID) {
        const QString view = Kind == TContainers::ToDoLists ? QStringLiteral("ToDoEditView") : QStringLiteral("TaskEditView");
        const QString column = Kind == TContainers::ToDoLists ? QStringLiteral("idToDo") : QStringLiteral("idTask");
        if (DB->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=:P0").arg(view, column), ID) == 0)
            return -1;
        return DB->ReadFieldAsInteger(QStringLiteral("select Status from %1 where %2=:P0").arg(view, column), ID);
    }
};

const TContainers AllKinds[] = {TContainers::Categories, TContainers::Calendars, TContainers::ToDoLists};

} // namespace

// A pass ended once its containers are committed (point 1) or after its
// server work (point 2): the next pass finds every container and
// collection paired, makes none of them twice, and the one after writes
// nothing at all.
TEST_F(CalDAVCollectionsTest, aPassEndedAtEitherStorePointLeavesNothingToDoTwice) {
    for (const TContainers kind : AllKinds)
        for (const int point : {1, 2}) {
            SCOPED_TRACE(testing::Message() << NameOf(kind) << ", point " << point);
            const QString work = QStringLiteral("Work%1%2").arg(int(kind)).arg(point);
            const QString home = QStringLiteral("Home%1%2").arg(int(kind)).arg(point);
            AddCollection(kind, work.toLower(), work);
            const qint32 p = Profile(kind);
            AddLocal(kind, p, home);
            Reconcile::SetStorePointHookForTesting([point](int At) {
                if (At == point) throw std::runtime_error("ended here");
            });
            EXPECT_THROW(RunPass(kind, p), std::exception);
            Reconcile::SetStorePointHookForTesting({});

            ASSERT_TRUE(RunPass(kind, p));
            const QStringList local = LocalNames(*DB, kind, p);
            EXPECT_EQ(local.count(work), 1) << local.join(u',').toStdString();
            EXPECT_EQ(local.count(home), 1) << local.join(u',').toStdString();
            const QStringList server = ServerNames();
            EXPECT_EQ(server.count(work), 1) << server.join(u',').toStdString();
            EXPECT_EQ(server.count(home), 1) << server.join(u',').toStdString();

            Server->ClearRecords();
            ASSERT_TRUE(RunPass(kind, p));
            EXPECT_EQ(Writes(), 0u);
            EXPECT_EQ(LocalNames(*DB, kind, p).count(work), 1);
        }
}

// The server renamed the collection and the user renames its container
// while the pass holds the server's name: the user's name stays, and the
// next pass gives it to the collection.
TEST_F(CalDAVCollectionsTest, aContainerRenamedDuringThePassKeepsTheUsersNameAndSendsItNext) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString path = QStringLiteral("home") + QString::number(int(kind));
        const QString name = QStringLiteral("Home") + QString::number(int(kind));
        const QString mine = QStringLiteral("Mine") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        AddCollection(kind, path, name);
        const qint32 p = Profile(kind);
        AddLocal(kind, p, name);
        ASSERT_TRUE(RunPass(kind, p));
        ASSERT_EQ(Pairs(kind, p).count(CollectionKey(path)), 1);

        Client(path)->RenameCalendar(QStringLiteral("Server name"));
        TDateTime::SetClockForTesting(At(10));
        // A new container makes the pass create a collection: the user
        // renames meanwhile.
        AddLocal(kind, p, QStringLiteral("Extra") + QString::number(int(kind)));
        const QString file = DB->DatabaseName();
        bool edited = false;
        Server->SetOnRequest([&](const WebDAVServer::TRecord& R) {
            if (edited || R.Method != "MKCALENDAR") return;
            edited = true;
            TDateTime::SetClockForTesting(TDateTime(At(10).Value() + 5.0 / 86400.0));
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(file);
            RenameLocal(other, kind, p, name, mine);
        });
        ASSERT_TRUE(RunPass(kind, p));
        Server->SetOnRequest({});
        ASSERT_TRUE(edited);
        EXPECT_TRUE(LocalNames(*DB, kind, p).contains(mine));
        EXPECT_FALSE(LocalNames(*DB, kind, p).contains(QStringLiteral("Server name")));

        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Server->DisplayName(Home() + u'/' + path), mine);
        EXPECT_TRUE(LocalNames(*DB, kind, p).contains(mine));
        Server->Remove(Home() + u'/' + path);
    }
}

// A name taken from the server is kept in the pair as the collection's
// state: the next pass finds nothing changed and writes nothing, and a
// calendar's colour set on the server stays there.
TEST_F(CalDAVCollectionsTest, aNameTakenFromTheServerIsKeptInItsPair) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString path = QStringLiteral("shared") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        Server->AddCalendar(Home() + u'/' + path, QStringLiteral("Shared"), QStringLiteral("#FF0000"),
                            Components(kind));
        const qint32 p = Profile(kind);
        ASSERT_TRUE(RunPass(kind, p));
        ASSERT_TRUE(LocalNames(*DB, kind, p).contains(QStringLiteral("Shared")));

        Client(path)->ChangeCalendarColor(TColor(0x123456));
        Client(path)->RenameCalendar(QStringLiteral("Theirs"));
        const QString colour = Server->CalendarColor(Home() + u'/' + path);
        TDateTime::SetClockForTesting(At(10));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_TRUE(LocalNames(*DB, kind, p).contains(QStringLiteral("Theirs")));
        auto listed = Client();
        listed->GetCalendars();
        qint32 hash = 0;
        for (const auto& c : listed->Calendars())
            if (CollectionKey(c->URL()) == CollectionKey(path))
                hash = kind == TContainers::Calendars ? CollectionHash(*c) : CollectionNameHash(c->Name());
        EXPECT_EQ(Pairs(kind, p).value(CollectionKey(path)), hash);

        Server->ClearRecords();
        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Writes(), 0u);
        EXPECT_EQ(Server->CalendarColor(Home() + u'/' + path), colour);
        EXPECT_EQ(Server->DisplayName(Home() + u'/' + path), QStringLiteral("Theirs"));
        Server->Remove(Home() + u'/' + path);
    }
}

// The user cancels the pass once the server has made the collection of a
// new container and taken a container's new name: nothing of the pass is
// stored, and the next pass pairs what the server already holds instead
// of making it twice.
TEST_F(CalDAVCollectionsTest, aPassCancelledAfterItsServerWritesMakesNothingTwice) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString path = QStringLiteral("keep") + QString::number(int(kind));
        const QString keep = QStringLiteral("Keep") + QString::number(int(kind));
        const QString renamed = QStringLiteral("Renamed") + QString::number(int(kind));
        const QString fresh = QStringLiteral("Fresh") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        AddCollection(kind, path, keep);
        const qint32 p = Profile(kind);
        ASSERT_TRUE(RunPass(kind, p));
        const qsizetype pairs = Pairs(kind, p).size();
        const qsizetype collections = ServerNames().size();

        TDateTime::SetClockForTesting(At(10));
        RenameLocal(*DB, kind, p, keep, renamed);
        AddLocal(kind, p, fresh);
        const quint32 me = StatusThreadID();
        Server->SetOnRequest([me](const WebDAVServer::TRecord& R) {
            if (R.Method == "MKCALENDAR")
                if (TStatusPtr s = FindStatus(me)) s->Cancel = true;
        });
        ShowStatus(QStringLiteral("Run"), QStringLiteral("x"), 10, true);
        EXPECT_FALSE(RunPass(kind, p));
        HideStatus();
        Server->SetOnRequest({});
        ASSERT_EQ(ServerNames().count(fresh), 1);
        ASSERT_EQ(Server->DisplayName(Home() + u'/' + path), renamed);
        EXPECT_EQ(Pairs(kind, p).size(), pairs);

        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(ServerNames().count(fresh), 1);
        EXPECT_EQ(ServerNames().count(renamed), 1);
        EXPECT_EQ(ServerNames().size(), collections + 1);
        EXPECT_EQ(LocalNames(*DB, kind, p).count(fresh), 1);
        EXPECT_EQ(LocalNames(*DB, kind, p).count(renamed), 1);
        EXPECT_EQ(Pairs(kind, p).size(), pairs + 1);
        Server->ClearRecords();
        TDateTime::SetClockForTesting(At(30));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Writes(), 0u);
    }
}

// The server refuses to make the collection of a new container: the pass
// goes on and stores what else it did (a name taken from the server), the
// container stays without a pair and is named in the run's report; the
// next pass makes its collection once.
TEST_F(CalDAVCollectionsTest, aRefusedCreateLeavesItsContainerUnpairedAndTheRestStored) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString path = QStringLiteral("old") + QString::number(int(kind));
        const QString theirs = QStringLiteral("Theirs") + QString::number(int(kind));
        const QString mine = QStringLiteral("Mine") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        AddCollection(kind, path, QStringLiteral("Old") + QString::number(int(kind)));
        const qint32 p = Profile(kind);
        ASSERT_TRUE(RunPass(kind, p));
        const qsizetype collections = ServerNames().size();
        const qsizetype pairs = Pairs(kind, p).size();

        Client(path)->RenameCalendar(theirs);
        TDateTime::SetClockForTesting(At(10));
        AddLocal(kind, p, mine);
        // Both tries (named, then unnamed) refused.
        Server->Fail("MKCALENDAR", Home(), 2, 403);
        RefusedItems().clear();
        ASSERT_TRUE(RunPass(kind, p));
        ASSERT_EQ(RefusedItems().size(), 1);
        EXPECT_TRUE(RefusedItems().front().startsWith(mine)) << RefusedItems().front().toStdString();
        RefusedItems().clear();
        EXPECT_TRUE(LocalNames(*DB, kind, p).contains(theirs));
        EXPECT_EQ(Pairs(kind, p).size(), pairs);
        EXPECT_EQ(ServerNames().size(), collections);

        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_TRUE(RefusedItems().isEmpty());
        EXPECT_EQ(ServerNames().count(mine), 1);
        EXPECT_EQ(Pairs(kind, p).size(), pairs + 1);
        EXPECT_EQ(LocalNames(*DB, kind, p).count(mine), 1);
        Server->ClearRecords();
        TDateTime::SetClockForTesting(At(30));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Writes(), 0u);
        EXPECT_EQ(ServerNames().size(), collections + 1);
    }
}

// The server made the collection but refused its name afterwards: the
// nameless collection (which no listing shows) is taken away again, the
// container stays unpaired, and the next pass makes one named collection.
TEST_F(CalDAVCollectionsTest, aCollectionWhoseNameWasRefusedIsTakenAwayAndMadeNextPass) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString mine = QStringLiteral("Named") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        const qint32 p = Profile(kind);
        ASSERT_TRUE(RunPass(kind, p));
        const qsizetype collections = ServerNames().size();
        const qsizetype pairs = Pairs(kind, p).size();
        AddLocal(kind, p, mine);
        const qsizetype locals = LocalNames(*DB, kind, p).size();
        // The named request refused, the unnamed one taken, the name then refused.
        Server->RefuseNamedMKCalendar(1);
        Server->Fail("PROPPATCH", Home(), 1, 403);
        TDateTime::SetClockForTesting(At(10));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(RefusedItems().size(), 1);
        RefusedItems().clear();
        EXPECT_EQ(ServerNames().size(), collections);
        EXPECT_EQ(Pairs(kind, p).size(), pairs);
        EXPECT_EQ(LocalNames(*DB, kind, p).size(), locals);

        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(ServerNames().count(mine), 1);
        EXPECT_EQ(ServerNames().size(), collections + 1);
        EXPECT_EQ(Pairs(kind, p).size(), pairs + 1);
        EXPECT_EQ(LocalNames(*DB, kind, p).count(mine), 1);
        EXPECT_EQ(LocalNames(*DB, kind, p).size(), locals);
        Server->ClearRecords();
        TDateTime::SetClockForTesting(At(30));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Writes(), 0u);
    }
}

// The container was deleted in the program and the server refuses to
// delete its collection: the pass goes on, the pair stays (the refusal is
// named in the run's report), the container does not come back, and the
// next pass deletes the collection.
TEST_F(CalDAVCollectionsTest, aRefusedDeletionKeepsItsPair) {
    for (const TContainers kind : AllKinds) {
        SCOPED_TRACE(NameOf(kind));
        const QString path = QStringLiteral("del") + QString::number(int(kind));
        const QString name = QStringLiteral("Del") + QString::number(int(kind));
        TDateTime::SetClockForTesting(At(0));
        AddCollection(kind, path, name);
        const qint32 p = Profile(kind);
        ASSERT_TRUE(RunPass(kind, p));
        ASSERT_EQ(Pairs(kind, p).count(CollectionKey(path)), 1);
        DeleteLocal(kind, p, name);

        Server->Fail("DELETE", path, 1, 403);
        TDateTime::SetClockForTesting(At(10));
        ASSERT_TRUE(RunPass(kind, p));
        ASSERT_EQ(RefusedItems().size(), 1);
        EXPECT_TRUE(RefusedItems().front().startsWith(name)) << RefusedItems().front().toStdString();
        RefusedItems().clear();
        EXPECT_TRUE(Server->IsCalendar(Home() + u'/' + path));
        EXPECT_EQ(Pairs(kind, p).count(CollectionKey(path)), 1);
        EXPECT_EQ(LocalID(kind, p, name), 0);

        TDateTime::SetClockForTesting(At(20));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_TRUE(RefusedItems().isEmpty());
        EXPECT_FALSE(Server->IsCalendar(Home() + u'/' + path));
        EXPECT_EQ(Pairs(kind, p).count(CollectionKey(path)), 0);
        EXPECT_EQ(LocalID(kind, p, name), 0);
        Server->ClearRecords();
        TDateTime::SetClockForTesting(At(30));
        ASSERT_TRUE(RunPass(kind, p));
        EXPECT_EQ(Writes(), 0u);
    }
}

// The server deleted the collection of a container that holds items: with
// deletions on, the container goes and its items go to the trash, its pair
// with it, and the next pass makes nothing again; with deletions off the
// container and its items stay, and no collection is made for it.
TEST_F(CalDAVCollectionsTest, aCollectionDeletedOnTheServerWithItems) {
    for (const bool deletions : {true, false})
        for (const TContainers kind : AllKinds) {
            SCOPED_TRACE(testing::Message() << NameOf(kind) << (deletions ? ", deletions on" : ", deletions off"));
            const QString path = QStringLiteral("gone%1%2").arg(int(kind)).arg(int(deletions));
            const QString name = QStringLiteral("Gone%1%2").arg(int(kind)).arg(int(deletions));
            TDateTime::SetClockForTesting(At(0));
            AddCollection(kind, path, name);
            const qint32 p = Profile(kind, deletions);
            ASSERT_TRUE(RunPass(kind, p));
            const qint64 container = LocalID(kind, p, name);
            ASSERT_NE(container, 0);
            ASSERT_EQ(Pairs(kind, p).count(CollectionKey(path)), 1);
            const qint64 item = AddItem(kind, container, name + QStringLiteral(" item"));
            ASSERT_EQ(ItemStatus(kind, item), 0);

            Server->Remove(Home() + u'/' + path);
            const qsizetype collections = ServerNames().size();
            TDateTime::SetClockForTesting(At(10));
            ASSERT_TRUE(RunPass(kind, p));
            EXPECT_EQ(LocalID(kind, p, name) != 0, !deletions);
            EXPECT_EQ(ItemStatus(kind, item), deletions ? 1 : 0);
            EXPECT_EQ(Pairs(kind, p).count(CollectionKey(path)), deletions ? 0 : 1);

            Server->ClearRecords();
            TDateTime::SetClockForTesting(At(20));
            ASSERT_TRUE(RunPass(kind, p));
            EXPECT_EQ(Writes(), 0u);
            EXPECT_EQ(ServerNames().size(), collections);
            EXPECT_EQ(LocalID(kind, p, name) != 0, !deletions);
            EXPECT_EQ(ItemStatus(kind, item), deletions ? 1 : 0);
        }
}
