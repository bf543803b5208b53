// The calendar collections worker in cloud runs against the loopback CalDAV
// server: the shared collection, per-calendar collections, the change
// listing by CTag and sync token, and what the coordinator keeps.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Calendar.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/utils/Hashes.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/CalendarSyncThread.h"

using namespace vexatest;
using namespace CloudSync;

namespace {

// Both values are filled in by a single arg() call, so a %1 or %2 inside the UID or the title
// stays as typed. The title is not escaped here: a comma, semicolon or line break in it would have
// to arrive in iCalendar escaping. The times are fixed, so two objects differ in UID and title
// alone.
QByteArray EventData(const QString& UID, const QString& Title) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "DTSTAMP:20260101T000000Z\r\nLAST-MODIFIED:20260101T000000Z\r\n"
                          "DTSTART:20260316T100000Z\r\nDTEND:20260316T110000Z\r\nSUMMARY:%2\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n")
        .arg(UID, Title)
        .toUtf8();
}

// What the events worker saw of the collections worker, taken when it ran.
struct TSeen {
    bool TasksNeedSync = false;
    // One in single mode; in per-collection mode it also counts collections that have no local
    // calendar, such as one for to-dos only.
    int Clients = 0;
    int Items = 0;
    int Events = 0;
    // True as soon as one client holds a changes-only listing, since the flags of all clients are
    // joined with "or".
    bool ChangesOnly = false;
    QStringList CalNoChange;
};

// The collections worker runs here with fakes for the other kinds around it. A test drives whole
// runs through Sync() and then looks at three places: the server with its request records, the
// local database, and Seen for what the worker offered to the events kind.
class CalendarTest : public CloudSyncTest {
protected:
    void SetUp() override {
        // The base class goes first, because the lines below already use Server and register
        // workers for the run.
        CloudSyncTest::SetUp();
        Seen = TSeen();
        Server->EnableCalDAV();
        RegisterCalendarWorker();
        RegisterFakes({cwTemplates, cwCategories});
        // The events kind: it waits for the collections worker, as the real one does.
        TCloudWorkers::Register(cwTasks, [this](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            return std::make_unique<TFakeWorker>(M, Stored, [this](TFakeWorker& Self) {
                TCalendarSyncThread* cal = CalendarWorker(Self.ThreadManager());
                // Reading before the event could catch the client list while the collections
                // worker is still filling it. If there is no such worker, or the wait ends without
                // the event, the fake leaves Seen as the previous run of the same test set it.
                if (!cal || !Self.WaitEvent(cal->SyncDoneEvent())) return;
                TSeen s;
                s.TasksNeedSync = Self.ThreadManager().FTasksNeedSync;
                s.Clients = int(cal->CDCalendars().size());
                for (const auto& c : cal->CDCalendars()) {
                    s.Items += c->ItemsCount();
                    s.Events += c->EventCount();
                    s.ChangesOnly = s.ChangesOnly || c->ChangesOnly();
                }
                s.CalNoChange = cal->CalNoChange();
                Seen = s;
            });
        });
    }
    QString DavURL() const { return Server->Address() + QStringLiteral("/remote.php/dav/"); }
    // PerCollection stores SyncCalendars=1; otherwise the parameter is not written at all, which
    // gives the single shared collection. The tests also use the returned profile id as the
    // account id of the local calendars.
    qint32 Profile(TDB& Db, bool PerCollection, TSyncDirection Direction = sd2Way, bool DeleteItems = true) {
        const qint32 id = AddProfile(Db, stOwnCloud, DavURL(), ItemTypeBit(itTask), QStringLiteral("pw"), Direction,
                                     DeleteItems);
        if (PerCollection) SetProfileParam(Db, id, QString(SyncParamKey::SyncCalendars), QStringLiteral("1"));
        return id;
    }
    // Works on a list of its own and stores it, so the next run reads the new value from the
    // database. The id has to be that of an existing profile, because row 0 of the loaded list is
    // used directly.
    static void SetProfileParam(TDB& Db, qint32 id, const QString& Key, const QString& Value) {
        TThreadParamList list(Db);
        list.Load(id);
        list.Get(0)->Params().SetValue(Key, Value);
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
    }
    // Loads the profile afresh, so it shows what the last run stored and not a copy from before
    // it.
    static QString Param(TDB& Db, qint32 id, const QString& Key) {
        TThreadParamList list(Db);
        list.Load(id);
        return list.Get(0)->Params().Values(Key);
    }
    // An empty text means that the run ended without an error. The tests assert this first, since
    // checks on the results of a failed run would say little.
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    // Counts from the start of the test or from the last ClearRecords(), so a question about one
    // run needs the records cleared before it. An empty BodyPart takes every request of the
    // method.
    int Count(const QByteArray& Method, const QString& BodyPart = QString()) const {
        int n = 0;
        for (const auto& r : Server->RecordsOf(Method))
            if (BodyPart.isEmpty() || r.Body.contains(BodyPart.toUtf8())) ++n;
        return n;
    }
    QString Home() const { return Server->CalendarHomePath(); }
    // The home's calendars by display name.
    QStringList ServerCalendars() const {
        QStringList names;
        for (const QString& child : Server->Children(Home()))
            if (Server->IsCalendar(Home() + u'/' + child)) names << Server->DisplayName(Home() + u'/' + child);
        // The order is by character code and therefore case-sensitive: "VexaPlanner" comes before
        // "vexaplanner". Expected lists have to be written in that order, whatever order the
        // collections were created in.
        names.sort();
        return names;
    }
    // The path has no trailing slash, so callers append "/name.ics" themselves. Without a match
    // the result is empty, and of two children with the same display name the first one listed
    // wins.
    QString PathOf(const QString& Name) const {
        for (const QString& child : Server->Children(Home()))
            if (Server->DisplayName(Home() + u'/' + child) == Name) return Home() + u'/' + child;
        return QString();
    }
    // Sorted by name and then by the read-only flag, so that a comparison does not depend on the
    // order in which the database returns the calendars.
    static std::vector<std::pair<QString, bool>> Calendars(TDB& Db, qint32 idAccount) {
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        std::vector<std::pair<QString, bool>> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out.emplace_back(list.Get(i)->GetName(), list.Get(i)->ReadOnly());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The account row is made sure of before the calendar that refers to it is stored. The id is
    // read while the list is still alive, as the calendar was created through it.
    static qint64 AddCalendar(TDB& Db, qint32 idAccount, const QString& Name, qint32 Color = clNone) {
        EnsureAccountFor(Db, idAccount);
        TCalendarList list(Db);
        list.LoadAccount(idAccount);
        TCalendar* c = list.AddNew();
        c->SetidAccount(idAccount);
        c->SetName(Name);
        c->SetColor(Color);
        list.Store(false);
        return c->idItem();
    }
    // Only declared here; the body follows the include of CalendarRoutines.h further down.
    static void EnsureAccountFor(TDB& Db, qint32 idAccount);
    // No account is set on the event. LocalItemsChanged() counts it for account 1 and not for
    // account 77, which a later test relies on.
    static qint64 AddEvent(TDB& Db, const QString& Title) {
        TTaskList list(Db);
        TTask* t = list.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(TDateTime::Encode(2026, 3, 16, 10, 0, 0));
        t->SetEndTime(TDateTime::Encode(2026, 3, 16, 11, 0, 0));
        list.Store(false, false);
        return t->idItem();
    }
    static void DeleteEvent(TDB& Db, qint64 ID) {
        TTaskList list(Db);
        list.Load(QString::number(ID));
        list.DeleteTasks(QString::number(ID), true);
    }
    // An event pairing row, as the events worker leaves one.
    static void Pair(TDB& Db, qint32 idProfile, qint64 idLocal, const QString& RemoteID) {
        TSyncInfoList list(Db, stOwnCloud);
        list.Load(idProfile, CloudLayout::SubKeyEvents);
        list.Add(TextHash64(RemoteID), idLocal, 0, RemoteID, QString());
        list.Store(true, false);
        // The pairing list loads with the profile as device.
        Q_UNUSED(idProfile);
    }
    // Reset in SetUp() and nowhere else, so within a test it describes the latest run whose fake
    // got past its wait.
    TSeen Seen;
};

} // namespace

#include "core/items/CalendarRoutines.h"

// Account 1 is left as it is; any other id goes to EnsureAccount() with a fixed name.
void CalendarTest::EnsureAccountFor(TDB& Db, qint32 idAccount) {
    if (idAccount != 1) EnsureAccount(Db, idAccount, QStringLiteral("Cloud"));
}

// The id must not depend on the trailing slash, as both spellings name the same collection. The
// hash covers "name|colour", with clNone written as 536870911, and keeps the low 32 bits read as a
// signed number: low bits of 0xFFFFFFFF would give -1.
TEST_F(CalendarTest, collectionIdAndHashFollowTheLastPathStepAndNameWithColour) {
    EXPECT_EQ(CollectionID(QStringLiteral("https://h/calendars/anna/work/")), TextHash64(QStringLiteral("work")));
    EXPECT_EQ(CollectionID(QStringLiteral("https://h/calendars/anna/work")), TextHash64(QStringLiteral("work")));
    EXPECT_EQ(CollectionHash(QStringLiteral("Work"), clNone),
              qint32(quint32(quint64(TextHash64(QStringLiteral("Work|536870911"))) & 0xFFFFFFFFu)));
    EXPECT_NE(CollectionHash(QStringLiteral("Work"), 255), CollectionHash(QStringLiteral("Work"), 254));
    // The comma text of the profile: quoted entries keep their blanks and commas.
    const QStringList lines{QStringLiteral("https://h/a/=1"), QStringLiteral("https://h/b c/=x,\"y\"")};
    EXPECT_EQ(ReadCommaText(WriteCommaText(lines)), lines);
    EXPECT_TRUE(ReadCommaText(QString()).isEmpty());
    // Text without quotes is split at blanks as well as commas, so plain words come back as single
    // entries instead of failing.
    EXPECT_EQ(ReadCommaText(QStringLiteral("not a list")), (QStringList{"not", "a", "list"}));
}

// New items of a run drawn the same id (one second, one random number) are
// told apart: the later one draws again, in the same collection, and its
// text carries the new id.
TEST_F(CalendarTest, newItemIdsOfARunStayUniqueAmongThemselves) {
    TCDCalendar client;
    client.SetBaseURL(Server->Address() + QStringLiteral("/calendars/ann/shared/"));
    TCDEvent* first = client.NewEvent();
    TCDTask* second = client.NewTask();
    // Forces the collision: the id follows the address, so giving the second item the first one's
    // address gives it the same id. The assertion below makes sure of that, as the test would
    // otherwise prove nothing.
    second->SetHRef(first->HRef());
    ASSERT_EQ(second->ID(), first->ID());
    TNewItemIDs ids;
    // The order of the claims decides who keeps the id: the first claim takes it unchanged, and
    // the second finds it taken and draws again.
    ids.Claim(*first);
    const QString kept = first->ID();
    ids.Claim(*second);
    EXPECT_EQ(first->ID(), kept);
    EXPECT_NE(second->ID(), kept);
    EXPECT_TRUE(second->HRef().startsWith(Server->Address() + QStringLiteral("/calendars/ann/shared/")));
    EXPECT_TRUE(second->HRef().endsWith(QStringLiteral(".ics")));
    // The line break is part of the search text, so the whole UID must match and not just its
    // beginning.
    EXPECT_TRUE(second->GetiCal().contains(QStringLiteral("UID:") + second->ID() + QStringLiteral("\r\n")));
}

TEST_F(CalendarTest, singleModeCreatesTheSharedCollectionOnceAndFindsItByName) {
    const qint32 a = Profile(*DB, false);
    // A first run with local events (no event pairings) needs a sync.
    AddEvent(*DB, QStringLiteral("Local"));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerCalendars(), QStringList{QStringLiteral("VexaPlanner")});
    EXPECT_EQ(Count("MKCALENDAR"), 1);
    // For events and to-dos, without colour.
    const QString shared = PathOf(QStringLiteral("VexaPlanner"));
    // Two outcomes pass: a collection that names no component types, or one that names exactly
    // two.
    EXPECT_TRUE(Server->Components(shared).isEmpty() || Server->Components(shared).size() == 2);
    EXPECT_TRUE(Server->CalendarColor(shared).isEmpty());
    EXPECT_EQ(Seen.Clients, 1);
    EXPECT_TRUE(Seen.TasksNeedSync);
    // The second computer finds it by its exact name.
    const qint32 b = Profile(Second(), false);
    ASSERT_EQ(Sync(Second(), b), QString());
    // The records were not cleared, so the count spans the runs of both databases: still 1 means
    // that the second run created nothing.
    EXPECT_EQ(Count("MKCALENDAR"), 1);
    EXPECT_EQ(ServerCalendars(), QStringList{QStringLiteral("VexaPlanner")});
}

// The existing collection differs from the shared name in case alone. The run must leave it as it
// is and create its own, so both names stand side by side afterwards.
TEST_F(CalendarTest, similarNamesAreNotTheSharedCollection) {
    Server->AddCalendar(Home() + QStringLiteral("/vp"), QStringLiteral("vexaplanner"), QString(), {});
    const qint32 a = Profile(*DB, false);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Count("MKCALENDAR"), 1);
    EXPECT_EQ(ServerCalendars(), (QStringList{QStringLiteral("VexaPlanner"), QStringLiteral("vexaplanner")}));
}

TEST_F(CalendarTest, coordinatorKeepsTheCTagsAndTheNextRunReadsThemBack) {
    const qint32 a = Profile(*DB, false);
    const qint64 ev = AddEvent(*DB, QStringLiteral("Synced"));
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString shared = PathOf(QStringLiteral("VexaPlanner"));
    // The new object changes the collection, and the pairing makes the local event count as its
    // partner. With the stored CTag emptied as well, the next run has a reason to list the
    // collection that does not come from the local side.
    Server->PutCalendarObject(shared + QStringLiteral("/synced.ics"), EventData(QStringLiteral("synced"), "Synced"));
    Pair(*DB, a, ev, QStringLiteral("synced"));
    SetProfileParam(*DB, a, QStringLiteral("TaskCTag"), QString());
    // This run sees a changed CTag, lists the collection and keeps the CTag.
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(Seen.TasksNeedSync);
    const QStringList kept = ReadCommaText(Param(*DB, a, QStringLiteral("TaskCTag")));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].contains(shared));
    EXPECT_FALSE(Param(*DB, a, QStringLiteral("TaskSyncTokenTime")).isEmpty());
    // Nothing changed since: no listing, nothing to sync, the collection is unchanged.
    SetProfileParam(*DB, a, QStringLiteral("TaskLastSync"), iCal::DateTimeToICalUTC(TDateTime::Now()));
    // The runs above sent requests of their own; cleared here, the REPORT count below belongs to
    // the next run alone.
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_FALSE(Seen.TasksNeedSync);
    EXPECT_EQ(Seen.CalNoChange, QStringList{QStringLiteral("0")});
    EXPECT_EQ(Count("REPORT"), 0);
    // A local delete of the synced event under the unchanged CTag still needs a sync.
    DeleteEvent(*DB, ev);
    SetProfileParam(*DB, a, QStringLiteral("TaskLastSync"), iCal::DateTimeToICalUTC(TDateTime::Now()));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(Seen.TasksNeedSync);
}

// Walks through both kinds of mismatch. Nothing on either side is no change; an event without a
// pairing is one; event and pairing together are none; a pairing without a live event is one
// again, whether the event belongs to another account or was deleted. The pairing list lives in
// memory only and is never stored here.
TEST_F(CalendarTest, localItemsChangedComparesLiveItemsWithThePairings) {
    TSyncInfoList pairs(*DB, stOwnCloud);
    EXPECT_FALSE(LocalItemsChanged(*DB, itTask, pairs, 1));
    const qint64 ev = AddEvent(*DB, QStringLiteral("One"));
    EXPECT_TRUE(LocalItemsChanged(*DB, itTask, pairs, 1));
    pairs.Add(TextHash64(QStringLiteral("one")), ev, 0, QStringLiteral("one"), QString());
    EXPECT_FALSE(LocalItemsChanged(*DB, itTask, pairs, 1));
    // Another account's events do not count.
    EXPECT_TRUE(LocalItemsChanged(*DB, itTask, pairs, 77));
    DeleteEvent(*DB, ev);
    EXPECT_TRUE(LocalItemsChanged(*DB, itTask, pairs, 1));
}

// Each case: the stored token state of a collection whose CTag changed, and
// what the listing must be.
struct TListingCase {
    const char* Name;
    int TokenAgeDays; // -1: no token time
    // False empties the stored token but leaves its time in place, so "noToken" has a recent time
    // and still needs the full listing.
    bool Token;
    int FailListing;  // status of the full listing, 0: none
    bool RefuseSync;
    // Requests sent, whether they succeed or not: a listing answered with 503 and a refused
    // sync-collection report count as 1 each.
    int Propfinds, SyncReports;
    bool Error;
};

// Inherits the whole fixture, so each case starts with a SetUp() of its own and no state carries
// over from the case before.
class CalendarListingTest : public CalendarTest, public ::testing::WithParamInterface<TListingCase> {};

TEST_P(CalendarListingTest, loadChangesChoosesBetweenTheFullListingAndSyncCollection) {
    const TListingCase& c = GetParam();
    const qint32 a = Profile(*DB, false);
    const qint64 ev = AddEvent(*DB, QStringLiteral("Synced"));
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString shared = PathOf(QStringLiteral("VexaPlanner"));
    Server->PutCalendarObject(shared + QStringLiteral("/synced.ics"), EventData("synced", "Synced"));
    Pair(*DB, a, ev, QStringLiteral("synced"));
    // A token of the current collection state, then a change on the server.
    ASSERT_EQ(Sync(*DB, a), QString());
    Server->PutCalendarObject(shared + QStringLiteral("/other.ics"), EventData("other", "Other"));
    if (!c.Token) SetProfileParam(*DB, a, QStringLiteral("TaskSyncToken"), QString());
    // The date value counts days, so subtracting TokenAgeDays moves the time back by whole days: 6
    // gives a token time six days ago. A negative age empties the parameter instead.
    SetProfileParam(*DB, a, QStringLiteral("TaskSyncTokenTime"),
             c.TokenAgeDays < 0 ? QString()
                                : iCal::DateTimeToICalUTC(TDateTime(TDateTime::Now().Value() - c.TokenAgeDays)));
    // The failures are set up after the preparing runs, so that they hit only the run under test.
    if (c.FailListing) Server->Fail("PROPFIND", shared, 1, c.FailListing);
    if (c.RefuseSync) Server->Fail("REPORT", shared, 1, 403);
    Server->ClearRecords();
    const QString error = Sync(*DB, a);
    EXPECT_EQ(!error.isEmpty(), c.Error) << error.toStdString();
    if (c.Error) {
        // In the one case that fails, the listing got 503 and the report 403. The text must name
        // the 503, the error of the first attempt.
        EXPECT_TRUE(error.contains(QStringLiteral("503"))) << error.toStdString();
    }
    int listings = 0;
    for (const auto& r : Server->RecordsOf("PROPFIND"))
        if (r.Path.startsWith(shared) && r.Body.contains("getetag") && !r.Body.contains("getctag")) ++listings;
    EXPECT_EQ(listings, c.Propfinds);
    EXPECT_EQ(Count("REPORT", QStringLiteral("sync-collection")), c.SyncReports);
    if (!c.Error) {
        // The new resource is fetched; the paired one comes as a placeholder
        // only from a full listing (a changes-only one does not name it).
        const bool full = c.FailListing == 0 && c.Propfinds == 1;
        EXPECT_EQ(Seen.Events, full ? 2 : 1);
        EXPECT_EQ(Seen.ChangesOnly, !full);
    }
}

// The rows cover both ways of falling back: an old token leads to the full listing first and is
// used only if that fails, while a recent one is tried first and the listing follows a refusal.
// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ByTokenState, CalendarListingTest,
    ::testing::Values(TListingCase{"noTokenTime", -1, true, 0, false, 1, 0, false},
                      TListingCase{"recentToken", 1, true, 0, false, 0, 1, false},
                      TListingCase{"tokenOlderThanFiveDays", 6, true, 0, false, 1, 0, false},
                      TListingCase{"noToken", 1, false, 0, false, 1, 0, false},
                      TListingCase{"refusedToken", 1, true, 0, true, 1, 1, false},
                      TListingCase{"serverErrorThenSyncCollection", 6, true, 503, false, 1, 1, false},
                      TListingCase{"serverErrorAndRefused", 6, true, 503, true, 1, 1, true}),
    [](const ::testing::TestParamInfo<TListingCase>& I) { return std::string(I.param.Name); });

TEST_F(CalendarTest, perCollectionModePairsByNameAndCreatesWhatIsMissing) {
    Server->AddCalendar(Home() + QStringLiteral("/work"), QStringLiteral("Work"), QStringLiteral("#FF0000"),
                        {QStringLiteral("VEVENT")});
    Server->AddCalendar(Home() + QStringLiteral("/contact_birthdays"), QStringLiteral("Birthdays"), QString(),
                        {QStringLiteral("VEVENT")});
    Server->AddCalendar(Home() + QStringLiteral("/tasks"), QStringLiteral("Tasks"), QString(),
                        {QStringLiteral("VTODO")});
    const qint32 a = Profile(*DB, true);
    AddCalendar(*DB, a, QStringLiteral("Work"));
    AddCalendar(*DB, a, QStringLiteral("Private"), 0x00FF00);
    ASSERT_EQ(Sync(*DB, a), QString());
    // Work paired with the other client's collection; Birthdays came read-only; Private went up.
    const auto local = Calendars(*DB, a);
    const std::vector<std::pair<QString, bool>> expected{
        {QStringLiteral("Birthdays"), true}, {QStringLiteral("Private"), false}, {QStringLiteral("Work"), false}};
    EXPECT_EQ(local, expected);
    EXPECT_EQ(ServerCalendars(), (QStringList{QStringLiteral("Birthdays"), QStringLiteral("Private"),
                                              QStringLiteral("Tasks"), QStringLiteral("Work")}));
    // Only Private was missing on the server; a second request would mean that Work was not
    // matched by its name.
    EXPECT_EQ(Count("MKCALENDAR"), 1);
    EXPECT_EQ(Server->Components(PathOf(QStringLiteral("Private"))), QStringList{QStringLiteral("VEVENT")});
    TSyncInfoList pairs(*DB, stOwnCloud);
    pairs.Load(a, CloudLayout::SubKeyCalendars);
    // Work, Birthdays and Private have a pairing. Tasks takes to-dos only and gets neither a
    // calendar nor a pairing, yet it is among the four clients checked below.
    EXPECT_EQ(pairs.Count(), 3);
    EXPECT_EQ(Seen.Clients, 4);

    // A local rename reaches the collection; the run after changes nothing.
    {
        TCalendarList list(*DB);
        list.LoadAccount(a);
        list.FindCalendar(QStringLiteral("Private"))->SetName(QStringLiteral("Personal"));
        list.Store(false);
    }
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerCalendars(), (QStringList{QStringLiteral("Birthdays"), QStringLiteral("Personal"),
                                              QStringLiteral("Tasks"), QStringLiteral("Work")}));
    // Cleared after the run that carried the rename, so the zeros below show that the new name is
    // not sent a second time.
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Count("PROPPATCH"), 0);
    EXPECT_EQ(Count("MKCALENDAR"), 0);

    // A rename on the server reaches the calendar.
    {
        // Acts as another client with its own login and changes the display name only. The address
        // still ends in "work", so the collection keeps its id and the run can tell a rename from
        // a deletion plus a new collection.
        TCDCalendar other;
        other.SetUserName(QStringLiteral("ann"));
        other.SetPassword(QStringLiteral("pw"));
        other.SetBaseURL(Server->Address() + Home() + QStringLiteral("/work/"));
        other.RenameCalendar(QStringLiteral("Office"));
    }
    ASSERT_EQ(Sync(*DB, a), QString());
    bool office = false;
    for (const auto& [name, ro] : Calendars(*DB, a)) office = office || name == QStringLiteral("Office");
    EXPECT_TRUE(office);
}

struct TDeletionCase {
    const char* Name;
    TSyncDirection Direction;
    // False keeps a deletion on the side where it happened: in "twoWayCollectionGoneKept" the
    // collection is gone and the calendar stays.
    bool DeleteItems;
    bool LocalGone;   // the calendar went locally (else the collection on the server)
    bool ServerHasIt; // afterwards
    bool LocalHasIt;
};

class CalendarDeletionTest : public CalendarTest, public ::testing::WithParamInterface<TDeletionCase> {};

// The first run pairs the two sides by name. That pairing is what lets the second run see a
// missing partner as deleted; without it the remaining side would look new.
TEST_P(CalendarDeletionTest, deletedCalendarsAndCollectionsFollowTheDirection) {
    const TDeletionCase& c = GetParam();
    const qint32 a = Profile(*DB, true, c.Direction, c.DeleteItems);
    Server->AddCalendar(Home() + QStringLiteral("/home"), QStringLiteral("Home"), QString(), {QStringLiteral("VEVENT")});
    AddCalendar(*DB, a, QStringLiteral("Home"));
    ASSERT_EQ(Sync(*DB, a), QString());
    if (c.LocalGone) {
        TCalendarList list(*DB);
        list.LoadAccount(a);
        list.DeleteItem(list.FindCalendar(QStringLiteral("Home"))->idItem(), false, false);
    } else {
        TCDCalendar cal;
        cal.SetUserName(QStringLiteral("ann"));
        cal.SetPassword(QStringLiteral("pw"));
        cal.SetBaseURL(Server->Address() + Home() + QStringLiteral("/home/"));
        cal.DeleteCalendar();
    }
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerCalendars().contains(QStringLiteral("Home")), c.ServerHasIt);
    bool local = false;
    for (const auto& [name, ro] : Calendars(*DB, a)) local = local || name == QStringLiteral("Home");
    EXPECT_EQ(local, c.LocalHasIt);
}

// In two-way runs with DeleteItems a deletion goes to the other side. With sdFromVexa the local
// side leads: a lost collection is created again, and a deleted calendar takes its collection
// along. sdToVexa is the mirror image: a lost collection removes the calendar, and a deleted
// calendar comes back from the server.
INSTANTIATE_TEST_SUITE_P(
    ByDirection, CalendarDeletionTest,
    ::testing::Values(TDeletionCase{"twoWayCollectionGone", sd2Way, true, false, false, false},
                      TDeletionCase{"twoWayCollectionGoneKept", sd2Way, false, false, false, true},
                      TDeletionCase{"fromVexaCollectionGone", sdFromVexa, true, false, true, true},
                      TDeletionCase{"toVexaCollectionGone", sdToVexa, true, false, false, false},
                      TDeletionCase{"twoWayCalendarGone", sd2Way, true, true, false, false},
                      TDeletionCase{"twoWayCalendarGoneKept", sd2Way, false, true, true, false},
                      TDeletionCase{"fromVexaCalendarGone", sdFromVexa, true, true, false, false},
                      TDeletionCase{"toVexaCalendarGone", sdToVexa, true, true, true, true}),
    [](const ::testing::TestParamInfo<TDeletionCase>& I) { return std::string(I.param.Name); });

TEST_F(CalendarTest, fromVexaWithoutCalendarsMakesOneAndUploadsIt) {
    const qint32 a = Profile(*DB, true, sdFromVexa);
    EnsureAccountFor(*DB, a);
    ASSERT_EQ(Sync(*DB, a), QString());
    const auto local = Calendars(*DB, a);
    // Asserted and not just expected, because the next check reads the first entry. The name is
    // taken from the database, so the test does not fix what the new calendar is called.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(ServerCalendars(), QStringList{local[0].first});
}
