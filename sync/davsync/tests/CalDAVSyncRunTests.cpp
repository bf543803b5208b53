// Whole CalDAV account runs against the loopback CalDAV server over an
// embedded program database: discovery, the container passes, the item
// passes and the tokens kept in the profile.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/CalDAVSync.h"
#include "sync/davsync/CalDAVSyncCollections.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/tests/InterleavingTable.h"
#include "ui/foundation/forms/SynchrFrm.h"

#include <QUrl>

using namespace vexatest;
using namespace CalDAVSync;

namespace {

// Shared fixture of these runs: it pins the clock, prepares the loopback server and wraps both
// sides in small helpers. The database helpers open a fresh list on each call, so a check reads
// what was stored, and one run hands its state to the next through the database instead of through
// objects in memory.
class CalDAVRunTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        // The checks compare against these texts. 899 names the collection that takes events
        // without a category, 4299 is the message expected from the warning-sign test, and 5800
        // with 5807 build refusals such as "Refused 1:" followed by "Mine: ...".
        SetLangTexts({{899, QStringLiteral("None")},
                      {1032, QStringLiteral("Events")},
                      {1033, QStringLiteral("To-dos")},
                      {1034, QStringLiteral("CalDAV")},
                      {1201, QStringLiteral("Conflicts")},
                      {1208, QStringLiteral("Program / %s")},
                      {4299, QStringLiteral("Rename the list")},
                      {5800, QStringLiteral("Refused %d:")},
                      {5807, QStringLiteral("%s: %s")}});
        // Time stands still at 08:00 on 10 March 2026 until a test moves it. Tests that need a
        // local edit to count as later than the previous run set the clock forward by hand before
        // the edit.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 0, 0));
        Server->EnableCalDAV();
        Server->SetDefaultComponents({QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    }
    QString Home() const { return Server->CalendarHomePath(); }
    // Ends in a slash, so a test can append "one/" or "home/" to address a single collection
    // instead of the whole calendar home.
    QString URL() const { return Server->Address() + Home() + u'/'; }
    // Comps decides what the collection can hold, and with it which container pass is concerned:
    // VEVENT for events, VTODO for to-dos.
    void AddCollection(const QString& Path, const QString& Name, const QStringList& Comps) {
        Server->AddCalendar(Home() + u'/' + Path, Name, QString(), Comps);
    }
    // The UID doubles as the file name, so putting the same UID again addresses the same object.
    // Both values go in through one arg call, which does not expand a %1 or %2 inside a title. The
    // title is written as it is, without iCalendar escaping, so keep commas, semicolons and
    // backslashes out of it.
    void PutEvent(const QString& Path, const QString& UID, const QString& Title) {
        Server->PutCalendarObject(
            Home() + u'/' + Path + u'/' + UID + QStringLiteral(".ics"),
            QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                           "DTSTAMP:20260101T000000Z\r\nDTSTART:20260316T100000Z\r\nDTEND:20260316T110000Z\r\n"
                           "SUMMARY:%2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                .arg(UID, Title)
                .toUtf8());
    }
    // Covers events and to-dos at once. The mode is a stored profile parameter: with SyncCalendars
    // set to 1 collections stand for calendars, and without it they stand for categories.
    qint32 Profile(TSyncDirection Direction, bool DeleteItems, bool CalendarsMode) {
        const qint32 id = AddProfile(*DB, stCalDav, URL(), ItemTypeBit(itTask) | ItemTypeBit(itToDo),
                                     QStringLiteral("pw"), Direction, DeleteItems);
        if (CalendarsMode) SetProfileParam(id, QStringLiteral("SyncCalendars"), QStringLiteral("1"));
        return id;
    }
    // Load, change and store happen on one list object, because the parameter belongs to that
    // list. The id must be that of an existing profile, as the result of FindParam is used without
    // a check.
    void SetProfileParam(qint32 id, const QString& Name, const QString& Value) {
        TThreadParamList list(*DB);
        list.Load(id);
        list.FindParam(id)->Params().SetValue(Name, Value);
        list.FindParam(id)->Store(false);
    }
    // Reads the profile anew, so it shows the token a run has written to the database, or has
    // cleared there.
    QString Param(qint32 id, const QString& Name) {
        TThreadParamList list(*DB);
        list.Load(id);
        return list.FindParam(id)->Params().Values(Name);
    }
    // The profile is loaded again for each run, as parameters stored by the run before must take
    // effect. An exception from the run passes through to the test. Without Ask the run gets an
    // empty conflict callback.
    void Run(qint32 id, const TAskConflicts& Ask = {}) {
        TThreadParamList list(*DB);
        list.Load(id);
        CalDAVSyncRun(*DB, URL(), *list.FindParam(id), Ask);
    }
    // The titles of the events in the server collection.
    QStringList ServerTitles(const QString& Path) {
        // A client of its own reads the server, independent of the run under test. Its requests
        // reach the same server, so it must not be called between ClearRecords and a check that
        // counts requests.
        TCDCalendar c;
        c.SetUserName(QStringLiteral("ann"));
        c.SetPassword(QStringLiteral("pw"));
        c.SetBaseURL(Server->Address() + Home() + u'/' + Path + u'/');
        // The order matters: the etag listing creates the entries, each entry is then marked, and
        // the multiget fetches the marked ones. EventCount is read after that, when the events
        // have been loaded.
        c.LoadAllItemsETags();
        for (int i = 0; i < c.ItemsCount(); ++i) c.GetItem(i)->GetOnNextMultiget = true;
        c.MultiGetFromAllItemsETags(2, 50);
        QStringList out;
        for (int i = 0; i < c.EventCount(); ++i) out << c.GetEvent(i)->Title();
        // Sorted, so the expected lists do not depend on the order in which the server lists its
        // files. Equal titles stay in the list, which makes a doubled upload visible.
        out.sort();
        return out;
    }
    // Children that are not calendars are passed over. Names that occur twice are kept, so a test
    // can count them to prove that a collection was not made a second time.
    QStringList ServerNames() const {
        QStringList names;
        for (const QString& child : Server->Children(Home()))
            if (Server->IsCalendar(Home() + u'/' + child)) names << Server->DisplayName(Home() + u'/' + child);
        names.sort();
        return names;
    }
    // Gives the path segment below the home, not a full path, and an empty string when no child
    // has that name. With two collections of one name the first listed is returned.
    QString PathOf(const QString& Name) const {
        for (const QString& child : Server->Children(Home()))
            if (Server->DisplayName(Home() + u'/' + child) == Name) return child;
        return QString();
    }
    // Title -> category name of the local account's events.
    QMap<QString, QString> LocalEvents() {
        // Account 1 is the local account. The map is keyed by title, so its size counts distinct
        // titles. An event without a known category maps to an empty string, the same that value()
        // gives for a missing title; use contains() to tell the two apart.
        TCategoryList cats(*DB);
        cats.Load();
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        QMap<QString, QString> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const TCategory* c = cats.FindCategory(list.Get(i)->Category().idCategory());
            out.insert(list.Get(i)->Title(), c ? c->GetName() : QString());
        }
        return out;
    }
    // Zero for the category or the calendar means that the field is not set. The event lies on 18
    // March from 09:00 to 10:00, later than the fixture's starting clock. The id is read after
    // Store, while the list still owns the item.
    qint64 AddEvent(const QString& Title, qint32 idCategory, qint32 idCalendar = 0) {
        TTaskList list(*DB);
        TTask* t = list.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(TDateTime::Encode(2026, 3, 18, 9, 0, 0));
        t->SetEndTime(TDateTime::Encode(2026, 3, 18, 10, 0, 0));
        if (idCategory) t->Category().SetidCategory(idCategory);
        if (idCalendar) t->SetidCalendar(idCalendar);
        list.Store(false, false);
        return t->idItem();
    }
    // Returns the id for use in AddEvent, which opens lists of its own; the category therefore has
    // to be stored before this returns.
    qint32 AddCategory(const QString& Name) {
        TCategoryList cats(*DB);
        cats.Load();
        const qint32 id = cats.FindCategory(Name, true);
        cats.Store(false);
        return id;
    }
    // Looks for BodyPart as a plain substring of the request body. This tells a sync-collection
    // from a calendar-multiget, since both are sent as REPORT. Records add up over runs, so call
    // ClearRecords before the run to be counted.
    int Count(const QByteArray& Method, const QByteArray& BodyPart) const {
        int n = 0;
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Body.contains(BodyPart)) ++n;
        return n;
    }
};

} // namespace

// Three runs over one profile. The first pairs the Work collection with the category of the same
// name and makes a collection for the event without category, the second must find nothing to do,
// and the third pairs a collection that appeared later.
TEST_F(CalDAVRunTest, categoriesModeFirstRunBothWaysThenAQuietSecondRun) {
    AddCollection(QStringLiteral("work"), QStringLiteral("Work"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("work"), QStringLiteral("w1"), QStringLiteral("Server work"));
    const qint32 work = AddCategory(QStringLiteral("Work"));
    AddCategory(QStringLiteral("Idle")); // no events: never uploaded
    AddEvent(QStringLiteral("Local work"), work);
    AddEvent(QStringLiteral("Local plain"), 0);
    const qint32 p = Profile(sd2Way, true, false);
    Run(p);

    // Idle has no events and is missing here, while None was made for "Local plain" under the name
    // given by text 899.
    EXPECT_EQ(ServerNames(), (QStringList{QStringLiteral("None"), QStringLiteral("Work")}));
    EXPECT_EQ(ServerTitles(QStringLiteral("work")),
              (QStringList{QStringLiteral("Local work"), QStringLiteral("Server work")}));
    EXPECT_EQ(ServerTitles(PathOf(QStringLiteral("None"))), QStringList{QStringLiteral("Local plain")});
    const auto local = LocalEvents();
    EXPECT_EQ(local.value(QStringLiteral("Server work")), QStringLiteral("Work"));
    // Two events made here and one fetched from the server give 3. A larger number would mean that
    // an upload had come back under another title.
    EXPECT_EQ(local.size(), 3);
    EXPECT_FALSE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());
    EXPECT_FALSE(Param(p, QStringLiteral("TaskSyncTokenTime")).isEmpty());

    // Unchanged on both sides: one sync-collection per collection, nothing fetched or sent.
    Server->ClearRecords();
    Run(p);
    // The two collections are Work and None. Idle exists as a local category but has no collection
    // yet, so nothing is asked for it.
    EXPECT_EQ(Count("REPORT", "sync-collection"), 2);
    EXPECT_EQ(Count("REPORT", "calendar-multiget"), 0);
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
    EXPECT_EQ(LocalEvents().size(), 3);

    // The category without events gets its pair once a collection of its name shows up.
    AddCollection(QStringLiteral("idle"), QStringLiteral("Idle"), {QStringLiteral("VEVENT")});
    Run(p);
    TSyncInfoList pairs(*DB, stCalDav);
    pairs.Load(p, -2);
    EXPECT_EQ(pairs.Count(), 3) << "Work, None and Idle";
}

// In calendars mode the data belongs to the profile's own account, whose id is the profile id, and
// not to account 1. The server brings Home and Jobs, the local side brings Mine, and one run must
// carry all three across.
TEST_F(CalDAVRunTest, calendarsModeFirstRunBothWays) {
    AddCollection(QStringLiteral("home"), QStringLiteral("Home"), {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    AddCollection(QStringLiteral("jobs"), QStringLiteral("Jobs"), {QStringLiteral("VTODO")});
    PutEvent(QStringLiteral("home"), QStringLiteral("h1"), QStringLiteral("Server home"));
    const qint32 p = Profile(sd2Way, true, true);
    // The account has to exist before the run here, because the test puts a calendar of its own
    // into it first.
    EnsureAccount(*DB, p, QStringLiteral("Cloud"));
    qint32 mine = 0;
    {
        // The block closes this list before the run opens its own. The calendar object goes with
        // the list, so its id is copied out after Store.
        TCalendarList cals(*DB);
        cals.LoadAccount(p);
        TCalendar* c = cals.AddNew();
        c->SetidAccount(p);
        c->SetName(QStringLiteral("Mine"));
        cals.Store(false);
        mine = qint32(c->idItem());
    }
    // No category is given, as the calendar alone decides which collection the event goes to.
    AddEvent(QStringLiteral("Local mine"), 0, mine);
    Run(p);
    EXPECT_EQ(ServerNames(), (QStringList{QStringLiteral("Home"), QStringLiteral("Jobs"), QStringLiteral("Mine")}));
    EXPECT_EQ(ServerTitles(PathOf(QStringLiteral("Mine"))), QStringList{QStringLiteral("Local mine")});
    TCalendarList cals(*DB);
    cals.LoadAccount(p);
    // FindCalendar may return null, hence the ASSERT before its id is used to load the events.
    TCalendar* home = cals.FindCalendar(QStringLiteral("Home"));
    ASSERT_NE(home, nullptr);
    TTaskList events(*DB);
    events.LoadCalendar(home->idItem());
    ASSERT_EQ(events.Count(), 1);
    EXPECT_EQ(events.Get(0)->Title(), QStringLiteral("Server home"));
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(p);
    bool jobs = false;
    // Collects the answer over the whole list instead of stopping at a hit, so neither the
    // position of Jobs nor other lists of the account matter.
    for (qsizetype i = 0; i < lists.Count(); ++i) jobs = jobs || lists.Get(i)->GetName() == QStringLiteral("Jobs");
    EXPECT_TRUE(jobs) << "the VTODO-only collection is a to-do list";
    for (qsizetype i = 0; i < lists.Count(); ++i)
        EXPECT_NE(lists.Get(i)->GetName(), QStringLiteral("Home")) << "VEVENT+VTODO is never a to-do list";
}

// The first run pairs Home with a local calendar, which is then deleted while the profile has item
// deletion off. The second run must leave the collection on the server and log that the calendar
// is missing.
TEST_F(CalDAVRunTest, collectionWhoseCalendarWentLocallyIsSkipped) {
    AddCollection(QStringLiteral("home"), QStringLiteral("Home"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("home"), QStringLiteral("h1"), QStringLiteral("Server home"));
    const qint32 p = Profile(sd2Way, false, true);
    Run(p);
    {
        TCalendarList cals(*DB);
        cals.LoadAccount(p);
        ASSERT_NE(cals.FindCalendar(QStringLiteral("Home")), nullptr);
        cals.DeleteItem(cals.FindCalendar(QStringLiteral("Home"))->idItem(), false, false);
    }
    // Serves as bait: if the run loaded events of the local account for the missing calendar,
    // "Elsewhere" would be uploaded and show up as a second title in Home.
    AddEvent(QStringLiteral("Elsewhere"), 0); // an event of the local account
    // The run's lines into the recent-action ring instead of a log file.
    const bool fullLogs = Settings::Sync::FullLogs.Get();
    // The setting is shared by the whole program, so its old value is put back after the run. With
    // full logs off, the lines can be read through ActionLogText.
    Settings::Sync::FullLogs = false;
    Run(p);
    Settings::Sync::FullLogs = fullLogs;
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("NoCalendar ")));
    EXPECT_EQ(ServerTitles(QStringLiteral("home")), QStringList{QStringLiteral("Server home")})
        << "the local account's events are not poured into it";
}

// The server refuses to make the collection of a new category: the other
// collections' events still come, the run ends with the refusal named,
// and the next run makes the collection and sends the category's event.
TEST_F(CalDAVRunTest, aCollectionTheServerRefusesToMakeIsReportedOnceTheOthersSynced) {
    AddCollection(QStringLiteral("work"), QStringLiteral("Work"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("work"), QStringLiteral("w1"), QStringLiteral("Server work"));
    // The category Mine has no collection on the server, and because it holds an event the run has
    // to make one. That request is what the server refuses.
    AddEvent(QStringLiteral("Mine event"), AddCategory(QStringLiteral("Mine")));
    const qint32 p = Profile(sd2Way, true, false);
    Server->Fail("MKCALENDAR", Home(), 2, 403);
    try {
        Run(p);
        // Reached only if the run did not raise. An exception of another type is not caught below
        // and fails the test as well.
        ADD_FAILURE() << "the refusal is reported";
    } catch (const EVexaError& e) {
        // The number in "Refused 1:" is the count of refusals, and "Mine: " comes from the
        // name-and-reason text. Together they show that one collection was refused and which one.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Refused 1:"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Mine: "))) << e.Message().toStdString();
    }
    // The refusal is raised at the end of the run, so the events of the Work collection are
    // already stored by then.
    EXPECT_EQ(LocalEvents().value(QStringLiteral("Server work")), QStringLiteral("Work"));
    EXPECT_TRUE(PathOf(QStringLiteral("Mine")).isEmpty());

    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 10, 0));
    Run(p);
    ASSERT_FALSE(PathOf(QStringLiteral("Mine")).isEmpty());
    EXPECT_EQ(ServerTitles(PathOf(QStringLiteral("Mine"))), QStringList{QStringLiteral("Mine event")});
    // The name must occur exactly once: the earlier refused attempt must not lead to a second
    // collection on the retry.
    EXPECT_EQ(ServerNames().count(QStringLiteral("Mine")), 1);
    EXPECT_EQ(LocalEvents().size(), 2);
}

// A run that is cut short may have read new tokens without applying the changes they stand for.
// Kept tokens would make the next run skip those changes, so both the token and its time must be
// empty afterwards.
TEST_F(CalDAVRunTest, runCancelledAfterTokensWereReadLeavesNone) {
    AddCollection(QStringLiteral("work"), QStringLiteral("Work"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("work"), QStringLiteral("w1"), QStringLiteral("Server work"));
    PutEvent(QStringLiteral("work"), QStringLiteral("w2"), QStringLiteral("Server work 2"));
    AddCategory(QStringLiteral("Work"));
    const qint32 p = Profile(sd2Way, true, false);
    Run(p);
    // Makes sure that tokens were there before; otherwise the empty values at the end would prove
    // nothing.
    ASSERT_FALSE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());
    // The id is taken here, on the thread that calls Run, so the callback finds the status of this
    // run no matter which thread invokes it.
    const quint32 me = StatusThreadID();
    Server->SetOnRequest([me](const WebDAVServer::TRecord& R) {
        // Cancels at the first REPORT, that is after the run has begun to talk to the server about
        // items. The status is looked up at each call because it may not exist, and then nothing
        // happens.
        if (R.Method == "REPORT")
            if (TStatusPtr s = FindStatus(me)) s->Cancel = true;
    });
    // A cancelled run returns normally. An exception here would fail the test, as nothing catches
    // it.
    Run(p);
    // Removes the callback, so that later requests on this thread are not cancelled too.
    Server->SetOnRequest({});
    EXPECT_TRUE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());
    EXPECT_TRUE(Param(p, QStringLiteral("TaskSyncTokenTime")).isEmpty());
}

// Calls the category pass directly instead of a whole run, with the cancel flag set before it
// starts. What counts is the false result, no category from the server in the database, and no
// transaction left behind.
TEST_F(CalDAVRunTest, cancelledCategoriesPassLeavesTheDatabaseUnchangedAndUnlocked) {
    AddCollection(QStringLiteral("a"), QStringLiteral("Alpha"), {QStringLiteral("VEVENT")});
    AddCollection(QStringLiteral("b"), QStringLiteral("Beta"), {QStringLiteral("VEVENT")});
    const qint32 p = Profile(sd2Way, true, false);
    // The list must stay alive through the pass, because the parameter handed over is a reference
    // into it.
    TThreadParamList plist(*DB);
    plist.Load(p);
    TCDCalendar c;
    c.SetUserName(QStringLiteral("ann"));
    c.SetPassword(QStringLiteral("pw"));
    c.SetBaseURL(URL());
    // The pass works on a client whose collections have been listed, so this request comes before
    // the status is cancelled.
    c.GetCalendars();
    // The status has to be open before it can be cancelled: FindStatus is dereferenced right away,
    // and it looks for the status of the calling thread.
    ShowStatus(QStringLiteral("Run"), QStringLiteral("x"), 10, true);
    FindStatus(StatusThreadID())->Cancel = true;
    TCategoryList cats(*DB);
    EXPECT_FALSE(SyncCategoryCollections(*DB, c, cats, *plist.FindParam(p)));
    HideStatus();
    TCategoryList after(*DB);
    after.Load();
    // A negative index means that the category is not there. The lists used for checking are
    // loaded afresh, since the one given to the pass may hold entries that were not stored.
    EXPECT_LT(after.IndexOfCategory(QStringLiteral("Alpha")), 0);
    // No transaction left open: a write of its own goes through at once.
    AddCategory(QStringLiteral("Gamma"));
    TCategoryList again(*DB);
    again.Load();
    EXPECT_GE(again.IndexOfCategory(QStringLiteral("Gamma")), 0);
    EXPECT_FALSE(DB->InTransaction(1));
}

// Two to-do collections are offered: one with a warning sign in its name, which must stop the pass
// on iCloud, and an ordinary one. If the ordinary one were stored before the check, the count of
// local lists would rise.
TEST_F(CalDAVRunTest, iCloudToDoListWithWarningSignEndsThePassBeforeAnyChange) {
    // The two code points are the warning sign and the variation selector that asks for its emoji
    // form.
    AddCollection(QStringLiteral("t"), QStringLiteral("Jobs \u26A0\uFE0F"), {QStringLiteral("VTODO")});
    AddCollection(QStringLiteral("u"), QStringLiteral("Errands"), {QStringLiteral("VTODO")});
    const qint32 p = Profile(sd2Way, true, false);
    TThreadParamList plist(*DB);
    plist.Load(p);
    TCDCalendar c;
    c.SetUserName(QStringLiteral("ann"));
    c.SetPassword(QStringLiteral("pw"));
    c.SetBaseURL(URL());
    c.GetCalendars();
    // The listed client's address taken as the iCloud service's.
    const QString old = Settings::DAV::ICloudDomain.Get();
    // The authority of a URL includes its port, which the loopback address needs. The next line
    // confirms that the client now counts as iCloud, since otherwise the pass would have no reason
    // to raise.
    Settings::DAV::ICloudDomain = QUrl(Server->Address()).authority();
    ASSERT_TRUE(c.IsiCloud());
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    const qsizetype before = lists.Count();
    try {
        SyncToDoListCollections(*DB, c, lists, *plist.FindParam(p));
        ADD_FAILURE() << "the pass must raise";
    } catch (const std::exception& e) {
        // The message is compared whole with text 4299, so the catch accepts no other failure,
        // such as a network error.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Rename the list"));
    }
    // Reached whether or not the pass raised, because the exception is caught above.
    Settings::DAV::ICloudDomain = old;
    TToDoListInfoList after(*DB);
    after.LoadAccount(1);
    EXPECT_EQ(after.Count(), before) << "no list made for the other collection";
}

TEST_F(CalDAVRunTest, runIsRegisteredForCalDAVAndiCloud) {
    // The registry is static and outlives a test, so it is emptied before the registration and
    // again at the end.
    TSyncAdapters::ClearForTesting();
    const QString old = Settings::DAV::ICloudRoot.Get();
    Settings::DAV::ICloudRoot = Server->Address() + QStringLiteral("/icloud/");
    RegisterCalDAVSync();
    // The setting is put back before the root is checked. The check then passes only if the
    // registration took the root over at that time and does not read the setting later.
    Settings::DAV::ICloudRoot = old;
    EXPECT_TRUE(bool(TSyncAdapters::CalDAV()));
    EXPECT_EQ(TSyncAdapters::WorkOf(stCalDav), TSyncWork::CalDAV);
    EXPECT_EQ(TSyncAdapters::WorkOf(stiCloud), TSyncWork::ICloud);
    EXPECT_EQ(TSyncAdapters::ICloudCalDAVRoot(), Server->Address() + QStringLiteral("/icloud/"));
    TSyncAdapters::ClearForTesting();
}

// The profile points straight at one collection. Three runs follow: the first pairs the event, the
// second meets a conflict and is cancelled, and the third meets the same conflict and is answered.
TEST_F(CalDAVRunTest, directCollectionConflictIsAskedAndTheServerVersionTaken) {
    AddCollection(QStringLiteral("one"), QStringLiteral("One"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("one"), QStringLiteral("e1"), QStringLiteral("Original"));
    QDateTime serverClock = TDateTime::Encode(2026, 3, 10, 8, 0, 0).ToQDateTime();
    // The callback refers to the variable itself, so assigning a new time to serverClock below
    // changes the time the server gives to later modifications.
    Server->SetModifiedClock([&serverClock] { return serverClock; });
    const qint32 p = AddProfile(*DB, stCalDav, URL() + QStringLiteral("one/"), ItemTypeBit(itTask));
    const auto run = [&](const TAskConflicts& Ask) {
        TThreadParamList list(*DB);
        list.Load(p);
        CalDAVSyncRun(*DB, URL() + QStringLiteral("one/"), *list.FindParam(p), Ask);
    };
    int asked = 0;
    // The comma expression counts the call and then returns false. The first run has no pair yet
    // and therefore nothing to ask, which the check for 0 confirms.
    run([&](std::vector<::TSyncItems>&) { return ++asked, false; });
    ASSERT_EQ(LocalEvents().keys(), QStringList{QStringLiteral("Original")});
    EXPECT_EQ(asked, 0);

    // Both sides change after the pair was written.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 30, 0));
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        // The local edit happens at 08:30 and the server edit at 09:00, both after the pair of
        // 08:00. With one edit alone the change would simply be carried over without a question.
        list.Get(0)->SetTitle(QStringLiteral("Mine"));
        list.Store(false, false);
    }
    serverClock = TDateTime::Encode(2026, 3, 10, 9, 0, 0).ToQDateTime();
    {
        TCDCalendar c;
        c.SetUserName(QStringLiteral("ann"));
        c.SetPassword(QStringLiteral("pw"));
        c.SetBaseURL(URL() + QStringLiteral("one/"));
        c.LoadAllItemsETags();
        // The event is fetched in full before the change, so that Store sends the complete object
        // back with a new title.
        for (int i = 0; i < c.ItemsCount(); ++i) c.GetItem(i)->GetOnNextMultiget = true;
        c.MultiGetFromAllItemsETags(1, 50);
        ASSERT_EQ(c.EventCount(), 1);
        c.GetEvent(0)->SetTitle(QStringLiteral("Theirs"));
        c.GetEvent(0)->Store(false);
    }
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 30, 0));
    // Cancelled dialog: nothing applied, both sides as they are.
    run([&](std::vector<::TSyncItems>& Items) {
        ++asked;
        EXPECT_EQ(Items.size(), 1u);
        // Returning false stands for a cancelled dialog. The pair must stay as it was too, which
        // the next run proves by asking about the same conflict again.
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LocalEvents().keys(), QStringList{QStringLiteral("Mine")});
    // Answered "server wins": the local event takes the server's title.
    run([&](std::vector<::TSyncItems>& Items) {
        ++asked;
        // An EXPECT would not stop the callback, so a wrong count returns before Items[0] is
        // touched.
        if (Items.size() != 1) return false;
        EXPECT_EQ(Items[0].Title2.contains(QStringLiteral("Theirs")), true);
        // Direction 1 takes the server's version here, and returning true lets the run apply the
        // answers. Title2 is the server side's title.
        Items[0].Direction = 1;
        return true;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(LocalEvents().keys(), QStringList{QStringLiteral("Theirs")});
}

// The child names its parent by UID, but the parent has no local counterpart when the child is
// read. The link must be settled within the same run, and must survive a second run that lists
// everything again.
TEST_F(CalDAVRunTest, childListedBeforeItsParentSettlesInTheSameRun) {
    AddCollection(QStringLiteral("jobs"), QStringLiteral("Jobs"), {QStringLiteral("VTODO")});
    // An empty Parent leaves the RELATED-TO line out altogether. The file name is given separately
    // from the UID, so that the names can put the child in front of its parent.
    const auto putToDo = [&](const QString& File, const QString& UID, const QString& Title, const QString& Parent) {
        Server->PutCalendarObject(
            Home() + QStringLiteral("/jobs/") + File,
            (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VTODO\r\nUID:") + UID +
             QStringLiteral("\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:") + Title +
             (Parent.isEmpty() ? QString() : QStringLiteral("\r\nRELATED-TO:") + Parent) +
             QStringLiteral("\r\nPRIORITY:4\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"))
                .toUtf8());
    };
    putToDo(QStringLiteral("a-child.ics"), QStringLiteral("child"), QStringLiteral("Child"), QStringLiteral("parent"));
    putToDo(QStringLiteral("b-parent.ics"), QStringLiteral("parent"), QStringLiteral("Parent"), QString());
    Server->SetModifiedClock([] { return TDateTime::Encode(2026, 3, 10, 9, 0, 0).ToQDateTime(); });
    const QString url = URL() + QStringLiteral("jobs/");
    const qint32 p = AddProfile(*DB, stCalDav, url, ItemTypeBit(itToDo));
    const auto run = [&] {
        TThreadParamList list(*DB);
        list.Load(p);
        CalDAVSyncRun(*DB, url, *list.FindParam(p), {});
    };
    // Three answers are possible: the parent's title, an empty string for a to-do without a
    // parent, and "?" when no to-do has the title. The last keeps a to-do that never arrived from
    // passing as one without a parent.
    const auto parentOf = [&](const QString& Title) -> QString {
        TToDoList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) {
                // FindItem may return null, and an item may be found as its own parent; both are
                // treated as having no parent.
                TVexaItem* parent = list.FindItem(list.Get(i)->idParent());
                return parent && parent != list.Get(i) ? static_cast<TToDo*>(parent)->Title() : QString();
            }
        return QStringLiteral("?");
    };
    run();
    EXPECT_EQ(parentOf(QStringLiteral("Child")), QStringLiteral("Parent")) << "settled once its parent had a pair";
    EXPECT_EQ(parentOf(QStringLiteral("Parent")), QString());
    {
        TToDoList list(*DB);
        list.LoadAccount(1);
        // The server's PRIORITY of 4 is stored as 2 locally, for the child and the parent alike.
        for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Get(i)->Priority(), 2) << "server 4";
    }
    EXPECT_FALSE(Param(p, QStringLiteral("ToDoSyncToken")).isEmpty());
    // The next run lists everything again (no token) and keeps it.
    SetProfileParam(p, QStringLiteral("ToDoSyncToken"), QString());
    // One second after the first run. The objects on the server have not changed, so the link to
    // the parent must come out of this run as it went in.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 0, 1));
    run();
    EXPECT_EQ(parentOf(QStringLiteral("Child")), QStringLiteral("Parent"));
}

// Each case offers the server one collection without a local counterpart and uploads one way with
// deletion on. It is deleted for categories and for to-do lists but kept in calendars mode, where
// an unknown calendar is left alone.
TEST_F(CalDAVRunTest, oneWayUploadDeletesUnpairedCollectionsOnlyInTheCategoryAndListPasses) {
    struct TCase {
        bool CalendarsMode;
        bool ToDos;
        bool Deleted;
    };
    const TCase cases[] = {{false, false, true}, {true, false, false}, {false, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "calendars " << c.CalendarsMode << " to-dos " << c.ToDos);
        // The flags make the paths differ: stray00, stray10 and stray01. The name repeats the
        // path, so a leftover of one case cannot be taken for the collection of another.
        const QString path = QStringLiteral("stray%1%2").arg(int(c.CalendarsMode)).arg(int(c.ToDos));
        AddCollection(path, QStringLiteral("Stray ") + path,
                      {c.ToDos ? QStringLiteral("VTODO") : QStringLiteral("VEVENT")});
        const qint32 p = AddProfile(*DB, stCalDav, URL(), c.ToDos ? ItemTypeBit(itToDo) : ItemTypeBit(itTask),
                                    QStringLiteral("pw"), sdFromVexa, true);
        if (c.CalendarsMode) SetProfileParam(p, QStringLiteral("SyncCalendars"), QStringLiteral("1"));
        Run(p);
        // Compares "the name is gone" with the expected flag, which covers the deleted and the
        // kept cases in one check.
        EXPECT_EQ(!ServerNames().contains(QStringLiteral("Stray ") + path), c.Deleted);
        // Takes away the collection that was kept, so the next case starts without it.
        Server->Remove(Home() + u'/' + path);
    }
}

// Events without a category need exactly one collection, so the second one called None gets no
// pair. When the paired one is renamed on the server, its new name has to become a category.
TEST_F(CalDAVRunTest, secondNoneCollectionStaysUnpairedAndARenamedOneMakesACategory) {
    AddCollection(QStringLiteral("n1"), QStringLiteral("None"), {QStringLiteral("VEVENT")});
    AddCollection(QStringLiteral("n2"), QStringLiteral("None"), {QStringLiteral("VEVENT")});
    const qint32 p = Profile(sd2Way, true, false);
    Run(p);
    TSyncInfoList pairs(*DB, stCalDav);
    pairs.Load(p, -2);
    ASSERT_EQ(pairs.Count(), 1) << "one collection stands for the events without category";
    // Local record 0 stands for the events without category.
    EXPECT_EQ(pairs.Get(0)->idLocalRecord(), 0);
    // Which of the two gets paired is left open, so the test works it out from the stored key and
    // renames that one.
    const QString paired = pairs.Get(0)->idRecord() == CollectionKey(QStringLiteral("n1")) ? QStringLiteral("n1")
                                                                                           : QStringLiteral("n2");
    // The server renames the paired one: a category of that name, a second pair.
    {
        TCDCalendar c;
        c.SetUserName(QStringLiteral("ann"));
        c.SetPassword(QStringLiteral("pw"));
        c.SetBaseURL(URL() + paired + u'/');
        c.RenameCalendar(QStringLiteral("Garden"));
    }
    Run(p);
    TCategoryList cats(*DB);
    cats.Load();
    EXPECT_GE(cats.IndexOfCategory(QStringLiteral("Garden")), 0);
    // Cleared first, so that entries from the earlier load cannot be counted again.
    pairs.Clear();
    pairs.Load(p, -2);
    int forIt = 0;
    // The comparison adds 1 for a match and 0 otherwise. Two pairs are expected for one
    // collection: the earlier one and the one for the category Garden.
    for (qsizetype i = 0; i < pairs.Count(); ++i) forIt += pairs.Get(i)->idRecord() == CollectionKey(paired);
    EXPECT_EQ(forIt, 2);
}

// A two-way run first brings the to-do into Alpha. It is then moved to Beta locally, and the
// profile is switched to download only. The server still has it in collection a, which must not
// bring it back into Alpha.
TEST_F(CalDAVRunTest, toDoMovedToAnotherListStaysWhereItWentInDirectionToVexa) {
    AddCollection(QStringLiteral("a"), QStringLiteral("Alpha"), {QStringLiteral("VTODO")});
    AddCollection(QStringLiteral("b"), QStringLiteral("Beta"), {QStringLiteral("VTODO")});
    Server->PutCalendarObject(Home() + QStringLiteral("/a/t1.ics"),
                              QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VTODO\r\n"
                                         "UID:t1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Move me\r\nEND:VTODO\r\n"
                                         "END:VCALENDAR\r\n"));
    const qint32 p = AddProfile(*DB, stCalDav, URL(), ItemTypeBit(itToDo), QStringLiteral("pw"), sd2Way, false);
    Run(p);
    // Returns -1 when no list has the name, which the ASSERT_GE checks below catch before the ids
    // are used.
    const auto listOf = [&](const QString& Name) -> qint32 {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == Name) return qint32(lists.Get(i)->idItem());
        return -1;
    };
    // Collects the list id of each to-do with this title. A copy made in the old list would appear
    // as a second entry and fail the comparison.
    const auto where = [&] {
        QStringList out;
        TToDoList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == QStringLiteral("Move me")) out << QString::number(list.Get(i)->idList());
        return out;
    };
    const qint32 alpha = listOf(QStringLiteral("Alpha")), beta = listOf(QStringLiteral("Beta"));
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    ASSERT_EQ(where(), QStringList{QString::number(alpha)});
    {
        TToDoList list(*DB);
        // The list is loaded through Alpha, and storing it after the change of idList moves the
        // same to-do instead of making a new one.
        list.LoadList(alpha);
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetidList(beta);
        list.Store(false);
    }
    {
        TThreadParamList profiles(*DB);
        profiles.Load(p);
        profiles.FindParam(p)->SetDirection(sdToVexa);
        profiles.FindParam(p)->Store(false);
    }
    Run(p);
    EXPECT_EQ(where(), QStringList{QString::number(beta)}) << "not brought back into the old list";
    TSyncInfoList pairs(*DB, stCalDav);
    // The pair is looked up under the old collection's key and the old list's id. It must still be
    // stored, although the to-do is no longer in that list.
    pairs.Load(CollectionItemKey(URL() + QStringLiteral("a/"), p, true), alpha);
    EXPECT_EQ(pairs.Count(), 1) << "the old list's pair is only dropped from the run";
}

namespace {
// The run's lines into the recent-action ring instead of a log file.
struct TRingLog {
    // The member initialiser runs before the constructor's body, so the old value is saved before
    // it is overwritten. The destructor puts it back even when an ASSERT or an exception ends the
    // test early.
    bool Full = Settings::Sync::FullLogs.Get();
    TRingLog() { Settings::Sync::FullLogs = false; }
    ~TRingLog() { Settings::Sync::FullLogs = Full; }
};
} // namespace

// Tells two kinds of failed upload apart. A 403 concerns one item and lets the run finish; a 500
// ends the run and undoes the pass. In both cases a later run must complete the work.
TEST_F(CalDAVRunTest, refusedAndFailedWritesInsideAWholeRun) {
    AddCollection(QStringLiteral("home"), QStringLiteral("Home"), {QStringLiteral("VEVENT")});
    const QString url = URL() + QStringLiteral("home/");
    const qint32 p = AddProfile(*DB, stCalDav, url, ItemTypeBit(itTask));
    const auto run = [&] {
        TThreadParamList list(*DB);
        list.Load(p);
        CalDAVSyncRun(*DB, url, *list.FindParam(p), {});
    };
    TRingLog ring;
    AddEvent(QStringLiteral("Board meeting"), 0);

    // 403: skipped, the run goes on, the event stays unpaired for the next run.
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 403);
    // Not wrapped in a try, so an exception on the 403 would fail the test.
    run();
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Skipped (403): ")));
    EXPECT_TRUE(ServerTitles(QStringLiteral("home")).isEmpty());
    // The refused event has no pair, so this run treats it as new again and uploads it. The
    // failure was set for one request and is used up.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 10, 0));
    run();
    EXPECT_EQ(ServerTitles(QStringLiteral("home")), QStringList{QStringLiteral("Board meeting")});

    // 500: the run raises with the item's text (no credential) and the
    // pass's writes are rolled back at once.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 20, 0));
    AddEvent(QStringLiteral("Budget review"), 0);
    // Gives the same pass something to store locally besides its upload. Without a new server
    // event, the check for the rollback below would have nothing to look at.
    PutEvent(QStringLiteral("home"), QStringLiteral("s1"), QStringLiteral("From the server"));
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 500);
    try {
        run();
        ADD_FAILURE() << "a 500 on a write must end the run";
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // The message must name the kind of item and its title, so that the user can find the
        // event concerned.
        EXPECT_TRUE(text.contains(QStringLiteral("Task: ")) && text.contains(QStringLiteral("Budget review")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("pw")));
    }
    // Checked before anything else touches the database: the exception must not leave the pass's
    // transaction open.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_FALSE(LocalEvents().contains(QStringLiteral("From the server"))) << "the pass's new event rolled back";

    // The next run finishes what the failed one left, without duplicates.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 30, 0));
    run();
    // ServerTitles keeps equal titles, so a second copy of "Budget review" or "Board meeting"
    // would show up here.
    EXPECT_EQ(ServerTitles(QStringLiteral("home")),
              (QStringList{QStringLiteral("Board meeting"), QStringLiteral("Budget review"),
                           QStringLiteral("From the server")}));
    EXPECT_EQ(LocalEvents().size(), 3);
}

// Four changes in turn, each followed by a run: a local colour, a server colour, a rename on both
// sides and a rename on the server alone. The clock moves between them, so that each change is
// later than the run before it.
TEST_F(CalDAVRunTest, calendarColoursGoOnlyToTheServerAndTwoWayRenamesKeepTheLocalName) {
    // Adds the collection directly, because the fixture's helper passes an empty colour.
    Server->AddCalendar(Home() + QStringLiteral("/home"), QStringLiteral("Home"), QStringLiteral("#FF0000"),
                        {QStringLiteral("VEVENT")});
    const qint32 p = Profile(sd2Way, true, true);
    EnsureAccount(*DB, p, QStringLiteral("Cloud"));
    Run(p);
    // With an empty function it just reads; with a function it also stores the change. It returns
    // name and colour as a pair, which outlives the list. If there is not exactly one calendar the
    // check fails and an empty pair is returned, since EXPECT does not leave the function.
    const auto calendar = [&](const std::function<void(TCalendar&)>& Change) {
        TCalendarList cals(*DB);
        cals.LoadAccount(p);
        EXPECT_EQ(cals.Count(), 1);
        if (cals.Count() != 1) return std::pair<QString, qint32>();
        TCalendar& c = *static_cast<TCalendar*>(cals.Get(0));
        if (Change) {
            Change(c);
            cals.Store(false);
        }
        return std::pair<QString, qint32>(c.GetName(), c.Color());
    };
    // Each call gives a new client, so no name or colour remembered from an earlier request plays
    // a part.
    const auto server = [&]() {
        auto c = std::make_unique<TCDCalendar>();
        c->SetUserName(QStringLiteral("ann"));
        c->SetPassword(QStringLiteral("pw"));
        c->SetBaseURL(URL() + QStringLiteral("home/"));
        return c;
    };
    const qint32 first = calendar({}).second;
    const QString firstServer = Server->CalendarColor(Home() + QStringLiteral("/home"));

    // A local colour goes to the server.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 0, 0));
    // Picks a colour that surely differs from the current one: if the calendar already has
    // 0x00FF00 it takes 0x0000FF. Setting the same colour would be no change, and the upload would
    // not be tested.
    const qint32 mine = first == 0x00FF00 ? 0x0000FF : 0x00FF00;
    calendar([&](TCalendar& C) { C.SetColor(mine); });
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 10, 0));
    Run(p);
    EXPECT_NE(Server->CalendarColor(Home() + QStringLiteral("/home")), firstServer);
    EXPECT_EQ(calendar({}).second, mine);

    // A server colour never comes back.
    server()->ChangeCalendarColor(TColor(0x123456));
    const QString theirs = Server->CalendarColor(Home() + QStringLiteral("/home"));
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 20, 0));
    Run(p);
    EXPECT_EQ(calendar({}).second, mine);
    // The local colour is not sent again either, as it has not changed since it was uploaded. The
    // two sides stay different.
    EXPECT_EQ(Server->CalendarColor(Home() + QStringLiteral("/home")), theirs);

    // Renamed on both sides: the local name wins on the server too.
    server()->RenameCalendar(QStringLiteral("Server name"));
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 30, 0));
    // This rename follows the one on the server, and the run at 09:40 sees both. The local name
    // must win and replace "Server name" there.
    calendar([](TCalendar& C) { C.SetName(QStringLiteral("Local name")); });
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 40, 0));
    Run(p);
    EXPECT_EQ(ServerNames(), QStringList{QStringLiteral("Local name")});
    EXPECT_EQ(calendar({}).first, QStringLiteral("Local name"));

    // Renamed on the server only: the local calendar takes the name.
    server()->RenameCalendar(QStringLiteral("Theirs"));
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 50, 0));
    Run(p);
    EXPECT_EQ(calendar({}).first, QStringLiteral("Theirs"));
    EXPECT_EQ(ServerNames(), QStringList{QStringLiteral("Theirs")});
}

// The same 503 on the listing is met twice, first without a stored token and then with one.
// Without a token the run has to give up; with a token it can still ask for the changes since
// then.
TEST_F(CalDAVRunTest, unavailableListingThroughAWholeRun) {
    AddCollection(QStringLiteral("work"), QStringLiteral("Work"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("work"), QStringLiteral("w1"), QStringLiteral("Server work"));
    AddCategory(QStringLiteral("Work"));
    const qint32 p = Profile(sd2Way, true, false);
    TRingLog ring;

    // Without a token there is nothing to fall back on: the run raises and
    // keeps no token.
    Server->Fail("PROPFIND", QStringLiteral("/work"), 1, 503);
    EXPECT_THROW(Run(p), std::exception);
    EXPECT_TRUE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());
    EXPECT_FALSE(LocalEvents().contains(QStringLiteral("Server work")));
    EXPECT_FALSE(DB->InTransaction(1));

    // The failure was set for a single request, so this run succeeds and leaves the token that the
    // second half needs.
    Run(p);
    ASSERT_TRUE(LocalEvents().contains(QStringLiteral("Server work")));
    ASSERT_FALSE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());

    // A stale token lists everything first; a 503 there falls back to the
    // changes since the token.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 16, 8, 0, 1));
    PutEvent(QStringLiteral("work"), QStringLiteral("w2"), QStringLiteral("Later work"));
    // Drops the requests of the earlier runs, so the sync-collection counted below can only come
    // from the fallback.
    Server->ClearRecords();
    Server->Fail("PROPFIND", QStringLiteral("/work"), 1, 503);
    Run(p);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("LoadAllItemsETags HTTP/1.1 503")));
    EXPECT_GE(Count("REPORT", "sync-collection"), 1);
    // Checks the category as well as the arrival: an event fetched through the fallback is filed
    // like one from a normal listing.
    EXPECT_EQ(LocalEvents().value(QStringLiteral("Later work")), QStringLiteral("Work"));
    EXPECT_FALSE(Param(p, QStringLiteral("TaskSyncToken")).isEmpty());
}

TEST_F(CalDAVRunTest, anEventWithoutAReadableStartIsNamedAndTheOthersCome) {
    // Text 44294 carries the reason for the unreadable start; its %s is replaced by the event's
    // title, giving "Broken: no valid start (DTSTART)".
    SetLangTexts({{5800, QStringLiteral("Refused %d:")}, {44294, QStringLiteral("%s: no valid start (DTSTART)")}});
    AddCollection(QStringLiteral("one"), QStringLiteral("One"), {QStringLiteral("VEVENT")});
    PutEvent(QStringLiteral("one"), QStringLiteral("good"), QStringLiteral("Good"));
    Server->PutCalendarObject(Home() + QStringLiteral("/one/broken.ics"),
                              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:broken\r\n"
                              "DTSTAMP:20260101T000000Z\r\nDTSTART:2026-03-XX\r\nSUMMARY:Broken\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n");
    const qint32 p = AddProfile(*DB, stCalDav, URL() + QStringLiteral("one/"), ItemTypeBit(itTask));
    QString error;
    // The second round checks that the broken event is met again once the good one has a pair, and
    // that it still does not get into the local account.
    for (int round = 0; round < 2; ++round) {
        try {
            Run(p);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(QStringLiteral("Broken: no valid start"))) << error.toStdString();
        EXPECT_EQ(LocalEvents().keys(), QStringList{QStringLiteral("Good")}) << "nothing stored at 30.12.1899";
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 9, 0, 0));
    }
    // The broken event has no local copy. That must not be taken for a local deletion, so the
    // server's object has to stay.
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 0u);
}

TEST_F(CalDAVRunTest, aFullServerAndAStaleWriteEachSayWhatHappenedAndTheNextRunFinishes) {
    SetLangTexts({{5800, QStringLiteral("Refused %d:")},
                  {5801, QStringLiteral("changed on the server since it was read")},
                  {5805, QStringLiteral("The server has no room left.")},
                  {5807, QStringLiteral("%s: %s")}});
    AddCollection(QStringLiteral("home"), QStringLiteral("Home"), {QStringLiteral("VEVENT")});
    const QString url = URL() + QStringLiteral("home/");
    const qint32 p = AddProfile(*DB, stCalDav, url, ItemTypeBit(itTask));
    // Turns the outcome into text: the message if the run raised, and an empty string if it
    // finished without complaint.
    const auto run = [&]() -> QString {
        TThreadParamList list(*DB);
        list.Load(p);
        try {
            CalDAVSyncRun(*DB, url, *list.FindParam(p), {});
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    AddEvent(QStringLiteral("Board meeting"), 0);
    AddEvent(QStringLiteral("Budget review"), 0);

    // 507: the run ends with the message of its own; nothing is lost.
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 507);
    // A full server ends the run with text 5805 instead of the "Refused" list. Both events are
    // still there locally and go up with the next run.
    EXPECT_TRUE(run().startsWith(QStringLiteral("The server has no room left.")));
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 10, 0));
    EXPECT_EQ(run(), QString());
    EXPECT_EQ(ServerTitles(QStringLiteral("home")),
              (QStringList{QStringLiteral("Board meeting"), QStringLiteral("Budget review")}));

    // 412 on one item: that one is named, the other goes, the next run is quiet.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 20, 0));
    {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        // Changes both events, so the run has two uploads to make. The 412 hits one of them, and
        // the count in "Refused 1:" shows that the other was not affected.
        for (qsizetype i = 0; i < list.Count(); ++i) list.Get(i)->SetLocation(QStringLiteral("Hall"));
        list.Store(false, false);
    }
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 30, 0));
    Server->Fail("PUT", QStringLiteral("/home/"), 1, 412);
    const QString stale = run();
    EXPECT_TRUE(stale.startsWith(QStringLiteral("Refused 1:"))) << stale.toStdString();
    EXPECT_TRUE(stale.contains(QStringLiteral("changed on the server since it was read"))) << stale.toStdString();
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 40, 0));
    // The refused event is dealt with here without an error. The run after it must send no PUT at
    // all, which shows that both pairs are up to date again.
    EXPECT_EQ(run(), QString());
    Server->ClearRecords();
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 8, 50, 0));
    EXPECT_EQ(run(), QString());
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
}

namespace {

// The interleavings table over the CalDAV event pass: events without a
// category in the server's "None" collection, by their titles.
class CalDAVInterleavingTest : public CalDAVRunTest, public ::testing::WithParamInterface<interleavings::TCase> {
protected:
    // Translates the table's steps into edits on the two sides. Event names serve as titles, and
    // the steps find events by title, so a case must not use one name for two events at a time.
    class TEventsDriver : public interleavings::TDriver {
    public:
        explicit TEventsDriver(CalDAVInterleavingTest& Test) : F(Test) {
            // The server's modification times follow the test clock, so Tick moves both sides
            // together and their edits can be compared.
            F.Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
            // A server with a calendar of its own, as servers come.
            F.AddCollection(QStringLiteral("work"), QStringLiteral("Work"), {QStringLiteral("VEVENT")});
            FProfile = F.Profile(sd2Way, true, false);
            // The container passes before it store too: the table ends the
            // events pass.
            Reconcile::SetStorePointPassForTesting(QStringLiteral("SyncTasks"));
        }
        // The chosen pass is kept outside this object, so it is reset here; otherwise it would
        // still apply to later tests.
        ~TEventsDriver() override { Reconcile::SetStorePointPassForTesting(QString()); }
        // Without a category, so the event belongs to the None collection, the one that Remote
        // reads.
        void AddLocal(const QString& Name) override { F.AddEvent(Name, 0); }
        void RenameLocal(const QString& From, const QString& To) override {
            TTaskList list(*F.DB);
            list.LoadAccount(1, TDateTime(), TDateTime());
            TTask* t = Find(list, From);
            // An ASSERT leaves this step alone and not the whole case; the failure is recorded all
            // the same.
            ASSERT_NE(t, nullptr);
            t->SetTitle(To);
            list.Store(false, false);
        }
        void DeleteLocal(const QString& Name) override {
            TTaskList list(*F.DB);
            list.LoadAccount(1, TDateTime(), TDateTime());
            TTask* t = Find(list, Name);
            ASSERT_NE(t, nullptr);
            list.DeleteItem(t, true, false);
        }
        void AddRemote(const QString& Name) override {
            // The None collection must already be there, made by an earlier run, since PathOf
            // gives an empty segment without it.
            F.PutEvent(F.PathOf(QStringLiteral("None")), QStringLiteral("uid-") + Name, Name);
        }
        void RenameRemote(const QString& From, const QString& To) override {
            const QString path = EventPath(From);
            ASSERT_FALSE(path.isEmpty());
            QString text = QString::fromUtf8(F.Server->Content(path));
            // The line end is part of the search text, so renaming "A" does not touch
            // "SUMMARY:AB". File name and UID stay the same, which makes this a change of the
            // event and not a new one.
            text.replace(QStringLiteral("SUMMARY:") + From + QStringLiteral("\r\n"),
                         QStringLiteral("SUMMARY:") + To + QStringLiteral("\r\n"));
            F.Server->PutCalendarObject(path, text.toUtf8());
        }
        void DeleteRemote(const QString& Name) override {
            const QString path = EventPath(Name);
            ASSERT_FALSE(path.isEmpty());
            F.Server->DeleteCalendarObject(path);
        }
        // Adds the number of conflicts to the caller's counter and answers false, so no conflict
        // is resolved here. An exception becomes its text, and an empty string means that the run
        // finished.
        QString Sync(int& Conflicts) override {
            try {
                F.Run(FProfile, [&Conflicts](std::vector<::TSyncItems>& Items) {
                    Conflicts += int(Items.size());
                    return false;
                });
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        }
        QStringList Local() override {
            QStringList out = F.LocalEvents().keys();
            out.sort();
            return out;
        }
        QStringList Remote() override {
            // Before the first upload there is no None collection, which counts as an empty server
            // side and not as an error.
            const QString none = F.PathOf(QStringLiteral("None"));
            return none.isEmpty() ? QStringList() : F.ServerTitles(none);
        }
        void Tick() override {
            // TDateTime counts in days, so 60 seconds are 60 / 86400 of one.
            TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0));
        }

    private:
        // Returns null when no event has the title. The pointer belongs to the list passed in and
        // is valid only as long as that list.
        static TTask* Find(TTaskList& List, const QString& Title) {
            for (qsizetype i = 0; i < List.Count(); ++i)
                if (List.Get(i)->Title() == Title) return static_cast<TTask*>(List.Get(i));
            return nullptr;
        }
        // Searches the contents, because an event uploaded by a run need not have a file name
        // built from its title. Returns the full path, or an empty string when no file matches.
        QString EventPath(const QString& Title) const {
            const QString dir = F.Home() + u'/' + F.PathOf(QStringLiteral("None"));
            for (const QString& name : F.Server->Children(dir))
                if (QString::fromUtf8(F.Server->Content(dir + u'/' + name))
                        .contains(QStringLiteral("SUMMARY:") + Title + QStringLiteral("\r\n")))
                    return dir + u'/' + name;
            return QString();
        }
        // A reference to the running test, so the driver must not outlive it; the test keeps the
        // driver as a local variable.
        CalDAVInterleavingTest& F;
        qint32 FProfile = 0;
    };
};

TEST_P(CalDAVInterleavingTest, nothingIsLostOrDoubled) {
    TEventsDriver driver(*this);
    interleavings::RunCase(driver, GetParam());
}

// The name of each case becomes part of the test name, so the names in the table must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CalDAVInterleavingTest, ::testing::ValuesIn(interleavings::Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
