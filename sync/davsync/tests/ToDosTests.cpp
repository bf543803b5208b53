// The to-dos worker in cloud runs of two computers on one account, against
// the loopback CalDAV server: the tree of to-dos travelling parents first,
// to-dos of other clients (priorities, completion, alarms, lists, parents),
// the forms of start and due, deletions by direction and runs broken off
// between the local commit and the pairing store.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/CalendarRoutines.h"
#include "core/items/Contact.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskField.h"
#include "core/settings/SettingsOther.h"
#include "core/items/ToDo.h"
#include "core/utils/Hashes.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/ToDoMapping.h"
#include "sync/davsync/TasksSyncThread.h"
#include "sync/davsync/ToDosSyncThread.h"

#include <QRegularExpression>
#include <QUrl>

using namespace vexatest;
using namespace CloudSync;

namespace {

// A copy of the values the tests compare, taken out of a TToDoList so that it stays usable after
// the list is gone. A Completion of -1 is what a to-do without a usable completion value shows,
// and an empty Parent stands for the top level.
struct TToDoData {
    QString Title;
    QString Parent; // the parent's title
    int Priority = 0;
    int Completion = -1;
    qint32 idList = 0;
};

// Two databases, *DB and Second(), play the two computers, and the one Server lies between them. A
// test changes a side, calls Sync for one database and then looks at the resources, the to-dos and
// the pairing rows, so the order of the Sync calls decides who sees what.
class ToDosTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        Server->EnableCalDAV();
        SetLangTexts({{1033, QStringLiteral("To-dos")}});
        RegisterCalendarWorker();
        RegisterToDosWorker();
        RegisterCategoriesWorker();
        RegisterFakes({cwTemplates});
        // The hook is static and outlives a test, so it is cleared both here and in TearDown. A
        // hook left behind would otherwise break off the runs of the next test.
        TToDosSyncThread::FailureHook() = nullptr;
    }
    void TearDown() override {
        TToDosSyncThread::FailureHook() = nullptr;
        CloudSyncTest::TearDown();
    }
    QString DavURL() const { return Server->Address() + QStringLiteral("/remote.php/dav/"); }
    // Moves the program's clock forward from its present reading, so calls add up: 10 and then 10
    // puts it 20 seconds ahead. TDateTime counts days, hence the division by 86400. Tests call it
    // between a run and an edit to give the two clearly different times.
    static void PassSeconds(double Seconds) {
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + Seconds / 86400.0));
    }
    qint32 Profile(TDB& Db, TSyncDirection Direction = sd2Way, bool DeleteItems = true) {
        return AddProfile(Db, stOwnCloud, DavURL(), ItemTypeBit(itToDo), QStringLiteral("pw"), Direction,
                          DeleteItems);
    }
    // Makes one complete run and returns its error text. An empty string means success, so tests
    // compare with QString() for a run that must pass and expect a difference for one that must
    // fail.
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    // Finds the shared collection by its display name and not by a fixed path. Until a run has
    // created it the result is an empty string, and PutForeign would then build a path without a
    // collection, so tests sync once before they use it.
    QString Shared() const {
        const QString home = Server->CalendarHomePath();
        for (const QString& child : Server->Children(home))
            if (Server->DisplayName(home + u'/' + child) == QLatin1String("VexaPlanner")) return home + u'/' + child;
        return QString();
    }
    QStringList Resources() const {
        const QString shared = Shared();
        QStringList out;
        // No collection and an empty collection give the same empty list. A check that something
        // is absent therefore also passes before the first run.
        if (shared.isEmpty()) return out;
        for (const QString& child : Server->Children(shared))
            out << QString::fromUtf8(Server->Content(shared + u'/' + child));
        return out;
    }
    // The line breaks on both sides make the title match as a whole: "Two" does not find "Two
    // edited". With several resources of one title the first listed one is returned, with none an
    // empty string.
    QString ResourceOf(const QString& Title) const {
        for (const QString& r : Resources())
            if (r.contains(QStringLiteral("\r\nSUMMARY:") + Title + QStringLiteral("\r\n"))) return r;
        return QString();
    }
    // Duplicates are kept, so a to-do uploaded twice shows as a repeated title and fails the
    // comparison. Sorting makes the result independent of the order in which the server lists its
    // resources.
    QStringList ServerTitles() const {
        QStringList out;
        static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
        for (const QString& r : Resources()) {
            auto m = summary.match(r);
            if (m.hasMatch()) out << m.captured(1);
        }
        out.sort();
        return out;
    }
    // Counts the PUT requests recorded since the last ClearRecords. Writes of the CSV tables are
    // recorded as well, so a count of 0 says that a run wrote neither a to-do nor a table.
    int Puts() const { return int(Server->RecordsOf("PUT").size()); }
    // A Parent of 0 leaves the new to-do at the top level. More runs before Store, so its values
    // are saved with the first write. The id is read after Store and while the list still exists,
    // as the to-do was obtained from that list.
    static qint64 AddToDo(TDB& Db, const QString& Title, qint64 Parent = 0,
                          const std::function<void(TToDo&)>& More = {}) {
        TToDoList list(Db);
        TToDo* t = list.AddNew();
        t->SetTitle(Title);
        if (Parent) t->SetidParent(Parent);
        if (More) More(*t);
        list.Store(false);
        return t->idItem();
    }
    static void EditToDo(TDB& Db, qint64 ID, const std::function<void(TToDo&)>& Change) {
        TToDoList list(Db);
        list.Load(QString::number(ID));
        // A fatal assertion leaves this helper alone, and the calling test goes on. It also needs
        // a function returning void, which is why the change is passed in as a callback and
        // nothing is handed back.
        ASSERT_EQ(list.Count(), 1);
        Change(*list.Get(0));
        list.Store(false);
    }
    static void DeleteToDo(TDB& Db, qint64 ID) {
        TToDoList list(Db);
        list.Load(QString::number(ID));
        list.DeleteItem(ID, true, false);
    }
    // The live to-dos of account 1, by title.
    static std::vector<TToDoData> ToDos(TDB& Db) {
        TToDoList list(Db);
        list.LoadAccount(1);
        std::vector<TToDoData> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TToDo* t = list.Get(i);
            TToDoData d{t->Title(), QString(), t->Priority(), t->Completion(), t->idList()};
            // The parent is looked up among the loaded to-dos. If its id leads to none of them,
            // Parent stays empty, just as for a to-do at the top level. A test that must tell the
            // two apart has to read idParent itself.
            if (t->idParent())
                if (auto* up = dynamic_cast<TToDo*>(list.FindItem(t->idParent()))) d.Parent = up->Title();
            out.push_back(d);
        }
        // Tests address the result by index, so the order must be fixed. With "House", "Plain" and
        // "Roof", index 0 is House and index 2 is Roof. Entries of equal title may come in either
        // order.
        std::sort(out.begin(), out.end(), [](const TToDoData& a, const TToDoData& b) { return a.Title < b.Title; });
        return out;
    }
    static QStringList Titles(TDB& Db) {
        QStringList out;
        for (const auto& t : ToDos(Db)) out << t.Title;
        return out;
    }
    // Returns 0 when no to-do of account 1 has the title. Callers that load by the result check
    // the count or the id before they go on.
    static qint64 FindToDo(TDB& Db, const QString& Title) {
        TToDoList list(Db);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) return list.Get(i)->idItem();
        return 0;
    }
    static int Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        // The sub key limits the rows to those of to-dos, so pairings that other workers keep for
        // the same profile do not enter the count.
        list.Load(Profile, CloudLayout::SubKeyToDos);
        return int(list.Count());
    }
    // A to-do as another client writes it, into the shared collection.
    void PutForeign(const QString& Name, const QString& Body) {
        // Name serves as the UID and as the file name, so another object can point to this one
        // with RELATED-TO and the same word. The lines of Body must end in CRLF themselves. Name
        // is filled in before Body is appended, so a percent sign in Body is left alone. The fixed
        // stamps lie on 1 January 2026.
        const QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VTODO\r\n"
                                            "UID:%1\r\nDTSTAMP:20260101T100000Z\r\nLAST-MODIFIED:20260101T100000Z\r\n")
                                 .arg(Name) +
                             Body + QStringLiteral("END:VTODO\r\nEND:VCALENDAR\r\n");
        Server->PutCalendarObject(Shared() + u'/' + Name + QStringLiteral(".ics"), text.toUtf8());
    }
};

} // namespace

TEST_F(ToDosTest, aTreeOfToDosTravelsParentsFirstAndTheSecondRunsDoNothing) {
    const qint32 a = Profile(*DB);
    // The values are chosen to show in the written text: priority 2 goes out as PRIORITY:3, and a
    // completion of 40 needs a private property, checked below. Location and tags are checked
    // after their arrival on the second computer.
    const qint64 parent = AddToDo(*DB, QStringLiteral("House"), 0, [](TToDo& t) {
        t.SetPriority(2);
        t.SetCompletion(40);
        t.SetLocation(QStringLiteral("Garden"));
        t.SetTags(QStringLiteral("home"));
        t.SetExpanded(true);
    });
    AddToDo(*DB, QStringLiteral("Roof"), parent, [](TToDo& t) { t.SetPriority(-2); });
    AddToDo(*DB, QStringLiteral("Plain"));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("House"), QStringLiteral("Plain"), QStringLiteral("Roof")}));
    EXPECT_EQ(Pairings(*DB, a), 3);
    const QString house = ResourceOf(QStringLiteral("House"));
    EXPECT_TRUE(house.contains(QStringLiteral("\r\nPRIORITY:3\r\n"))) << qPrintable(house);
    EXPECT_TRUE(house.contains(QStringLiteral("\r\nX-VEXA-EXPANDED:1\r\n"))) << qPrintable(house);
    EXPECT_TRUE(house.contains(QStringLiteral("\r\nX-VEXA-COMPLETION:40\r\n"))) << qPrintable(house);
    // The subtask names its parent by the parent's pairing text, both ways.
    const QString roof = ResourceOf(QStringLiteral("Roof"));
    static const QRegularExpression uid(QStringLiteral("\r\nUID:([^\r\n]*)"));
    const QString houseUID = uid.match(house).captured(1);
    ASSERT_FALSE(houseUID.isEmpty());
    // Here the property merely has to be present. That it leads to House shows on the second
    // computer, where Roof must arrive with House as its parent.
    EXPECT_TRUE(roof.contains(QStringLiteral("\r\nRELATED-TO")));
    EXPECT_TRUE(roof.contains(QStringLiteral("\r\nPRIORITY:9\r\n"))) << qPrintable(roof);
    // A plain to-do carries no private property but its list and its open subtree.
    const QString plain = ResourceOf(QStringLiteral("Plain"));
    // A private line beyond the two allowed ones would mean that an unset value, such as a
    // priority of 0 or no completion, is written out as if the user had set it.
    for (const QString& line : plain.split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("X-VEXA-")))
            EXPECT_TRUE(line.startsWith(QLatin1String("X-VEXA-IDLIST:")) || line == QLatin1String("X-VEXA-EXPANDED:1"))
                << qPrintable(line);
    // The records are emptied so that the counts cover just the next run. Uploads in an unchanged
    // state would mean that the program does not recognise what it wrote itself, and each computer
    // would then keep stirring up the other.
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 0u);

    // The second database starts without to-dos, so whatever it holds after this run came from the
    // server. The sorted result has Plain at index 1, between the two to-dos examined here.
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    const auto got = ToDos(Second());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Title, QStringLiteral("House"));
    EXPECT_EQ(got[0].Priority, 2);
    EXPECT_EQ(got[0].Completion, 40);
    EXPECT_EQ(got[2].Title, QStringLiteral("Roof"));
    EXPECT_EQ(got[2].Parent, QStringLiteral("House"));
    EXPECT_EQ(got[2].Priority, -2);
    {
        TToDoList list(Second());
        list.Load(QString::number(FindToDo(Second(), QStringLiteral("House"))));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0)->Location(), QStringLiteral("Garden"));
        EXPECT_EQ(list.Get(0)->GetTags(), QStringLiteral("home"));
        EXPECT_TRUE(list.Get(0)->Expanded());
    }
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Titles(Second()).size(), 3);
    // And the first computer sees no change either.
    ASSERT_EQ(Sync(*DB, a), QString());
    // The second computer's runs must not have altered the server's copies. If they had, this run
    // would have taken them for changes.
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Titles(*DB).size(), 3);
}

TEST_F(ToDosTest, toDosOfAnotherClientArriveByTheTablesAndKeepTheirExtraAlarms) {
    const qint32 a = Profile(*DB);
    // This to-do has no other use than to make the first run create the shared collection into
    // which the foreign objects are put.
    AddToDo(*DB, QStringLiteral("Own"));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_FALSE(Shared().isEmpty());
    QString alarms;
    // The counter goes into the description and into the day: i = 3 gives A3 and 20300103T080000Z.
    // The seven alarms are thus distinct, and the ones kept on the server can be recognised by
    // name later.
    for (int i = 1; i <= 7; ++i)
        alarms += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:A%1\r\nTRIGGER;VALUE=DATE-TIME:"
                                 "2030010%1T080000Z\r\nEND:VALARM\r\n")
                      .arg(i);
    PutForeign(QStringLiteral("p2"), QStringLiteral("SUMMARY:Two\r\nPRIORITY:2\r\nDUE:20300110T120000Z\r\n") + alarms);
    PutForeign(QStringLiteral("p0"), QStringLiteral("SUMMARY:Zero\r\nPRIORITY:0\r\n"));
    PutForeign(QStringLiteral("p10"), QStringLiteral("SUMMARY:Ten\r\nPRIORITY:10\r\n"));
    PutForeign(QStringLiteral("p300"), QStringLiteral("SUMMARY:Big\r\nPRIORITY:300\r\n"));
    // The standard properties say finished while the private one says 20. The to-do must arrive
    // with 100, so a completion set by another client beats a private value that it left standing.
    PutForeign(QStringLiteral("done"),
               QStringLiteral("SUMMARY:Done\r\nSTATUS:COMPLETED\r\nCOMPLETED:20260101T100000Z\r\nPERCENT-COMPLETE:"
                              "100\r\nX-VEXA-COMPLETION:20\r\n"));
    // Both private values are unreadable as numbers. The priority then comes from the standard
    // property, where 5 gives 1, and the completion ends as -1 instead of as some number.
    PutForeign(QStringLiteral("orphan"),
               QStringLiteral("SUMMARY:Orphan\r\nRELATED-TO:nobody\r\nPRIORITY:5\r\nX-VEXA-PRIORITY:x\r\n"
                              "X-VEXA-COMPLETION:lots\r\n"));
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 defaultList = GetDefaultToDoList(*DB, 0, false, false);
    std::map<QString, TToDoData> byTitle;
    for (const auto& t : ToDos(*DB)) byTitle[t.Title] = t;
    // Six foreign to-dos and the one created here. As the map is keyed by title, a missing to-do
    // or one with a wrong title changes the size.
    ASSERT_EQ(byTitle.size(), 7u);
    const struct {
        const char* Title;
        int Priority;
    } priorities[] = {{"Two", 3}, {"Zero", 0}, {"Ten", 0}, {"Big", 0}, {"Orphan", 1}};
    // Two shows an even number folded to 3. Ten and Big lie outside the range and give 0, the same
    // as the written 0 of Zero.
    for (const auto& c : priorities) EXPECT_EQ(byTitle[QLatin1String(c.Title)].Priority, c.Priority) << c.Title;
    EXPECT_EQ(byTitle[QStringLiteral("Done")].Completion, 100);
    // No list property: the default list; a parent nobody pairs: the top level.
    EXPECT_EQ(byTitle[QStringLiteral("Two")].idList, defaultList);
    EXPECT_EQ(byTitle[QStringLiteral("Orphan")].Parent, QString());
    EXPECT_EQ(byTitle[QStringLiteral("Orphan")].Completion, -1);
    {
        TToDoList list(*DB);
        list.Load(QString::number(FindToDo(*DB, QStringLiteral("Orphan"))));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0)->idParent(), 0);
    }
    // Seven alarms: five reminders here.
    const qint64 two = FindToDo(*DB, QStringLiteral("Two"));
    {
        TToDoList list(*DB);
        list.Load(QString::number(two));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0)->Reminders().Count(), 5);
    }
    // An edit here rewrites the first five alarms and leaves the sixth and seventh.
    PassSeconds(30);
    EditToDo(*DB, two, [](TToDo& t) { t.SetTitle(QStringLiteral("Two edited")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString written = ResourceOf(QStringLiteral("Two edited"));
    ASSERT_FALSE(written.isEmpty());
    // Five alarms come from the reminders kept here, and A6 and A7 are carried over from the
    // server's text. A rewrite from the local to-do alone would have five and lose the other
    // client's alarms.
    EXPECT_EQ(written.count(QStringLiteral("BEGIN:VALARM")), 7) << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("DESCRIPTION:A6")));
    EXPECT_TRUE(written.contains(QStringLiteral("DESCRIPTION:A7")));
}

TEST_F(ToDosTest, aStartAtMidnightUTCBesideADueTimeIsWrittenAsADateTime) {
    // Start and due both travel in UTC; in UTC a start with no time of day
    // beside a due time moves one millisecond later.
    TDateTime start = TDateTime(46388.0); // a day at 00:00 UTC
    // The fraction .5 is noon, so this is a due time with a time of day beside a start that has
    // none.
    TDateTime due = TDateTime(46388.5);
    AvoidMixedDateForms(start, due);
    // The bounds leave room for rounding: the start must lie after midnight but less than two
    // milliseconds after it. The due time is compared exactly, since it must not be touched.
    EXPECT_GT(start.Value(), 46388.0);
    EXPECT_LT(start.Value(), 46388.0 + 2.0 / 86400000.0);
    EXPECT_EQ(due.Value(), 46388.5);

    // The tests run in Europe/Berlin: 01:00 on a January day is 00:00 UTC.
    const qint32 a = Profile(*DB);
    // One hour is 1/24 of a day. In local time 01:00 is no midnight and would not be shifted. It
    // becomes 00:00 only by the conversion to UTC, so the check for mixed forms has to work on the
    // converted values.
    AddToDo(*DB, QStringLiteral("Midnight"), 0, [](TToDo& t) {
        t.SetStartTime(TDateTime(46388.0 + 1.0 / 24.0));
        t.SetDueDate(TDateTime(46388.5));
    });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString r = ResourceOf(QStringLiteral("Midnight"));
    ASSERT_FALSE(r.isEmpty());
    // The pattern skips parameters between the name and the colon, so it finds the value in either
    // form. A date-time has a T between date and time. iCalendar wants DTSTART and DUE of one
    // to-do in the same form, and DUE has a time here.
    static const QRegularExpression dtstart(QStringLiteral("\r\nDTSTART[^:]*:([^\r\n]*)"));
    const QString value = dtstart.match(r).captured(1);
    EXPECT_TRUE(value.contains(u'T')) << qPrintable(r);
    EXPECT_FALSE(r.contains(QStringLiteral("DTSTART;VALUE=DATE"))) << qPrintable(r);
}

TEST_F(ToDosTest, deletionsFollowTheDirection) {
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Keep"));
    const qint64 gone = AddToDo(*DB, QStringLiteral("Gone"));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(ServerTitles().size(), 2);
    // A local delete under an unchanged collection reaches the server.
    PassSeconds(30);
    // The to-do is paired and its server copy has not changed since, so its absence here counts as
    // a deletion and not as something still to be fetched.
    DeleteToDo(*DB, gone);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Keep")});
    // Exactly one request: Keep is left alone. The pairing of the deleted to-do goes too, which
    // leaves one row.
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 1u);
    EXPECT_EQ(Pairings(*DB, a), 1);

    // To the program only: local to-dos without a pairing go to the trash.
    const qint32 b = Profile(Second(), sdToVexa, true);
    // This to-do never had a counterpart on the server. In this direction it must not be uploaded,
    // and because the profile deletes items, it has to leave the live to-dos.
    AddToDo(Second(), QStringLiteral("Local only"));
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Titles(Second()), QStringList{QStringLiteral("Keep")});
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Keep")});
    // The to-do is moved and not erased: its row is still in the database, under Status 1.
    EXPECT_EQ(Second().ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where Status=1")), 1);

    // Deleted on the first computer: the server and then the second follow.
    PassSeconds(30);
    DeleteToDo(*DB, FindToDo(*DB, QStringLiteral("Keep")));
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), QStringList());
    // Keep is paired on the second computer but gone from the server. In the direction to the
    // program the local copy has to follow.
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Titles(Second()), QStringList());
}

// Runs the same test body once for each step number, each time with the fixture's fresh SetUp and
// TearDown.
class ToDosBreakTest : public ToDosTest, public ::testing::WithParamInterface<int> {};

// Broken off after the local commit, after the batch store, before the pairing store.
INSTANTIATE_TEST_SUITE_P(Steps, ToDosBreakTest, ::testing::Values(18, 20, 21));

TEST_P(ToDosBreakTest, aRunBrokenOffIsMendedByTheNextWithoutDuplicates) {
    const int step = GetParam();
    {
        const qint32 a = Profile(*DB);
        const qint64 parent = AddToDo(*DB, QStringLiteral("Up"));
        AddToDo(*DB, QStringLiteral("Down"), parent);
        ASSERT_EQ(Sync(*DB, a), QString());
        const qint32 b = Profile(Second());
        AddToDo(Second(), QStringLiteral("From B"));
        // The hook is called with the number of the step reached and throws at the chosen one. The
        // step is captured by value, so the hook does not depend on a local variable of the test.
        TToDosSyncThread::FailureHook() = [step](int At) {
            if (At == step) throw EVexaError(QStringLiteral("broken off"));
        };
        // The exception does not leave the run. It ends in the run's error text, which therefore
        // must not be empty.
        EXPECT_NE(Sync(Second(), b), QString());
        // What came from the server is paired in the commit that stored it.
        EXPECT_EQ(Pairings(Second(), b), 2);
        // Without this the mending run would break off at the same step again.
        TToDosSyncThread::FailureHook() = nullptr;
        PassSeconds(10);
        ASSERT_EQ(Sync(Second(), b), QString());
        // Up and Down were paired before the break, From B was not. Treating any of them as new on
        // either side would show here as a repeated title.
        EXPECT_EQ(Titles(Second()), (QStringList{QStringLiteral("Down"), QStringLiteral("From B"), QStringLiteral("Up")}));
        EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("Down"), QStringLiteral("From B"), QStringLiteral("Up")}));
        const auto got = ToDos(Second());
        // Down is first in the sorted list. Its parent link must have survived the broken run.
        EXPECT_EQ(got[0].Parent, QStringLiteral("Up"));
        ASSERT_EQ(Sync(*DB, a), QString());
        EXPECT_EQ(Titles(*DB), (QStringList{QStringLiteral("Down"), QStringLiteral("From B"), QStringLiteral("Up")}));
        Server->ClearRecords();
        // A further run with nothing to write shows that the mending has come to an end and does
        // not repeat itself.
        ASSERT_EQ(Sync(Second(), b), QString());
        EXPECT_EQ(Puts(), 0);
    }
}

// One upload of a batch of twenty refused: the other nineteen stay paired,
// so that one of them changed on the server meanwhile arrives as a change of
// its to-do, not as a second to-do; the refused one goes up next run.
TEST_F(ToDosTest, aRefusedUploadLeavesTheConfirmedToDosPaired) {
    const qint32 a = Profile(*DB);
    QStringList titles;
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits, from "To-do 00" to "To-do 19", so that sorting by
        // text is also sorting by number.
        titles << QStringLiteral("To-do %1").arg(i, 2, 10, QLatin1Char('0'));
        AddToDo(*DB, titles.back());
    }
    titles.sort();
    // The server stamps its objects by the program's (moved) clock.
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    // One PUT to a path with .ics is answered with status 500. The filter keeps the refusal away
    // from the CSV tables. The run has to report the error and still keep what the server
    // accepted.
    Server->Fail("PUT", QStringLiteral(".ics"), 1, 500);
    EXPECT_NE(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles().size(), 19);
    EXPECT_EQ(Pairings(*DB, a), 19);
    const QString shared = Shared();
    // Which to-do is refused is not fixed, and neither is the one listed first. The test therefore
    // takes a resource that did arrive and reads its title from the text.
    const QString first = shared + u'/' + Server->Children(shared).first();
    QString text = QString::fromUtf8(Server->Content(first));
    static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
    const QString changedTitle = summary.match(text).captured(1);
    ASSERT_FALSE(changedTitle.isEmpty());
    text.replace(QStringLiteral("\r\nSUMMARY:") + changedTitle + QStringLiteral("\r\n"),
                 QStringLiteral("\r\nSUMMARY:") + changedTitle + QStringLiteral(" moved\r\n"));
    // Both stamps are set one hour ahead, well past the 10 seconds by which the clock moves, so
    // the server's copy is clearly the newer one. The \\1 puts back the name of the property that
    // was matched.
    text.replace(QRegularExpression(QStringLiteral("\r\n(DTSTAMP|LAST-MODIFIED):[^\r\n]*")),
                 QStringLiteral("\r\n\\1:") + FormatICalDateTime(TDateTime(TDateTime::Now().Value() + 1.0 / 24)));
    PassSeconds(10);
    Server->PutCalendarObject(first, text.toUtf8());
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    // The expected list is changed in the same place and sorted again, since it is compared with
    // sorted titles.
    titles[titles.indexOf(changedTitle)] += QStringLiteral(" moved");
    titles.sort();
    EXPECT_EQ(Titles(*DB).join(u','), titles.join(u','));
    EXPECT_EQ(ServerTitles().join(u','), titles.join(u','));
    EXPECT_EQ(Pairings(*DB, a), 20);
    // The one upload is the to-do refused before. The one changed on the server is taken over and
    // not written back. With lost pairings the count and the titles would both be higher.
    EXPECT_EQ(Puts(), 1);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);
}

// A new parent the server refuses: its new subtask is held back instead of
// linking to nothing there, and goes up under its parent once that went.
TEST_F(ToDosTest, aSubtaskOfARefusedParentIsHeldBackAndLaterGoesUnderItsParent) {
    const qint32 a = Profile(*DB);
    const qint64 parent = AddToDo(*DB, QStringLiteral("Parent"));
    AddToDo(*DB, QStringLiteral("Child"), parent);
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    // The line end in the pattern ties it to the parent's own title line. The child's text has
    // another title, so the refusal cannot hit it.
    Server->FailBody("PUT", "SUMMARY:Parent\r\n", 1, 500);
    EXPECT_NE(Sync(*DB, a), QString());
    // A link to a parent that is not on the server would stay dangling for other clients. With no
    // pairing stored either, the next run takes both to-dos as new.
    for (const QString& r : Resources()) EXPECT_FALSE(r.contains(QStringLiteral("RELATED-TO"))) << r.toStdString();
    EXPECT_EQ(Pairings(*DB, a), 0);
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("Child"), QStringLiteral("Parent")}));
    const QString parentText = ResourceOf(QStringLiteral("Parent"));
    static const QRegularExpression uid(QStringLiteral("\r\nUID:([^\r\n]*)"));
    const QString parentUID = uid.match(parentText).captured(1);
    ASSERT_FALSE(parentUID.isEmpty());
    // The link must carry the UID under which the parent finally went up, so it has to be written
    // after that UID is settled.
    EXPECT_TRUE(ResourceOf(QStringLiteral("Child")).contains(QStringLiteral("RELATED-TO:") + parentUID))
        << ResourceOf(QStringLiteral("Child")).toStdString();
    EXPECT_EQ(Pairings(*DB, a), 2);
    // Being held back must not change the local tree: the child still stands under its parent
    // here.
    EXPECT_EQ(ToDos(*DB)[0].Title, QStringLiteral("Child"));
    EXPECT_EQ(ToDos(*DB)[0].Parent, QStringLiteral("Parent"));
}

// To the program, a local change under a server copy reported unchanged
// is replaced by that copy as the server holds it (read for the purpose).
TEST_F(ToDosTest, toTheProgramALocalChangeGivesWayToTheUnchangedServerCopy) {
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Plan"), 0, [](TToDo& t) { t.SetPriority(3); });
    AddToDo(*DB, QStringLiteral("Other"));
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 b = Profile(Second(), sdToVexa);
    ASSERT_EQ(Sync(Second(), b), QString());
    ASSERT_EQ(Titles(Second()), (QStringList{QStringLiteral("Other"), QStringLiteral("Plan")}));
    PassSeconds(10);
    // Title and priority are both changed, to see that the server's copy replaces the to-do as a
    // whole. The edited title would sort into the same place, so index 1 below is Plan whether or
    // not the edit was replaced.
    EditToDo(Second(), FindToDo(Second(), QStringLiteral("Plan")), [](TToDo& t) {
        t.SetTitle(QStringLiteral("Plan, edited"));
        t.SetPriority(5);
    });
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(Puts(), 0);
    const auto got = ToDos(Second());
    // Two to-dos, not three: the server's copy goes into the existing to-do and is not added
    // beside it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Title, QStringLiteral("Plan"));
    EXPECT_EQ(got[1].Priority, 3);
}

TEST_F(ToDosTest, customFieldValuesTravelUnderTheTablesIds) {
    // Adds a field and returns its id, read after Store and while the list still exists. A yes/no
    // field gets its two permitted values, as the test later stores one of them as text.
    auto addField = [](TDB& Db, const QString& Name, TFieldType Type) {
        TTaskFieldList list(Db, itToDo);
        const qsizetype at = list.AddField(Name, 0);
        list.Get(at)->SetFieldType(Type);
        if (Type == ftYesNo) list.Get(at)->SetValues({QStringLiteral("Yes"), QStringLiteral("No")});
        list.Store(false);
        return list.Get(at)->idField();
    };
    // Returns 0 when the computer has no field of that name. The lambda's return type is deduced,
    // so idField and the plain 0 must have the same type.
    auto idNamed = [](TDB& Db, const QString& Name) {
        TTaskFieldList list(Db, itToDo);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetName() == Name) return list.Get(i)->idField();
        return 0;
    };
    const qint32 budget = addField(*DB, QStringLiteral("Budget"), ftText);
    const qint32 approved = addField(*DB, QStringLiteral("Approved"), ftYesNo);
    // The second computer's own ids differ from the first's.
    addField(Second(), QStringLiteral("Other"), ftText);
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Paint"), 0, [&](TToDo& t) {
        // The ampersand has to survive the way through the formatted form and back. The arrival
        // check on the second computer therefore compares the complete text.
        t.SetFieldByID(budget, QStringLiteral("12 EUR & tax"));
        t.SetFieldByID(approved, QStringLiteral("Yes"));
    });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString r = ResourceOf(QStringLiteral("Paint"));
    // The number in the property name is captured. The second pattern wants digits directly after
    // X-VEXA-, so a line of the HTML kind cannot match it, and the two results come from different
    // lines.
    static const QRegularExpression htmlLine(QStringLiteral("\r\nX-VEXA-HTML-(\\d+):([^\r\n]*)"));
    static const QRegularExpression plainLine(QStringLiteral("\r\nX-VEXA-(\\d+):([^\r\n]*)"));
    const auto h = htmlLine.match(r), y = plainLine.match(r);
    ASSERT_TRUE(h.hasMatch()) << qPrintable(r);
    ASSERT_TRUE(y.hasMatch()) << qPrintable(r);
    EXPECT_TRUE(h.captured(2).contains(QStringLiteral("12 EUR"))) << qPrintable(r);
    EXPECT_EQ(y.captured(2), QStringLiteral("Yes"));
    // The text field travels only in its formatted form.
    EXPECT_EQ(r.count(QStringLiteral("12 EUR")), 1) << qPrintable(r);
    // Each field has a number of its own. With a shared one the receiving side could not tell the
    // budget from the approval.
    EXPECT_NE(h.captured(1), y.captured(1));

    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    // The second computer did not create these fields, the run did. They are looked up by name
    // because their numbers are local to each database.
    const qint32 budgetB = idNamed(Second(), QStringLiteral("Budget"));
    const qint32 approvedB = idNamed(Second(), QStringLiteral("Approved"));
    ASSERT_NE(budgetB, 0);
    ASSERT_NE(approvedB, 0);
    // If the ids were equal, a run that wrongly used the sender's id would pass unnoticed. The
    // values below must be found under the receiver's own ids.
    EXPECT_NE(budgetB, budget);
    TToDoList list(Second());
    list.Load(QString::number(FindToDo(Second(), QStringLiteral("Paint"))));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->GetFieldByID(budgetB), QStringLiteral("12 EUR & tax"));
    EXPECT_EQ(list.Get(0)->GetFieldByID(approvedB), QStringLiteral("Yes"));
}

TEST_F(ToDosTest, aCollapsedToDoCarriesNoPropertyAndArrivesExpandedUnlessZero) {
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Closed"), 0, [](TToDo& t) { t.SetExpanded(false); });
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_FALSE(ResourceOf(QStringLiteral("Closed")).contains(QStringLiteral("X-VEXA-EXPANDED")));
    // Just a readable 0 collapses the to-do. Junk in the property counts like no property at all
    // and gives an expanded one, and junk in the index gives 0.
    PutForeign(QStringLiteral("zero"), QStringLiteral("SUMMARY:Zero\r\nX-VEXA-EXPANDED:0\r\n"));
    PutForeign(QStringLiteral("junk"), QStringLiteral("SUMMARY:Junk\r\nX-VEXA-EXPANDED:x\r\nX-VEXA-INDEX:y\r\n"));
    ASSERT_EQ(Sync(*DB, a), QString());
    const struct {
        const char* Title;
        bool Expanded;
    } cases[] = {{"Zero", false}, {"Junk", true}};
    for (const auto& c : cases) {
        TToDoList list(*DB);
        list.Load(QString::number(FindToDo(*DB, QLatin1String(c.Title))));
        ASSERT_EQ(list.Count(), 1) << c.Title;
        EXPECT_EQ(list.Get(0)->Expanded(), c.Expanded) << c.Title;
        EXPECT_EQ(list.Get(0)->Index(), 0) << c.Title;
    }
}

TEST_F(ToDosTest, aToDoMovedToAnotherListMovesToThatListsCollection) {
    const qint32 a = Profile(*DB);
    {
        // With this parameter set to 1, each list gets a collection named after it, instead of the
        // shared one the other tests use. The profile must be changed before the first run, as
        // that run creates the collections.
        TThreadParamList list(*DB);
        list.Load(a);
        list.Get(0)->Params().SetValue(QString(SyncParamKey::SyncCalendars), QStringLiteral("1"));
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
    }
    EnsureAccount(*DB, a, QStringLiteral("Cloud"));
    // Adds a list to the account that carries the profile's id. Its id is returned as a qint32,
    // the type in which the to-do's list and the pairing's hash are compared.
    auto addList = [&](const QString& Name) {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(a);
        TTreeInfo* l = lists.AddNew();
        l->SetidAccount(a);
        l->SetName(Name);
        lists.Store(false);
        return qint32(l->idItem());
    };
    const qint32 home = addList(QStringLiteral("Home"));
    const qint32 work = addList(QStringLiteral("Work"));
    const qint64 id = AddToDo(*DB, QStringLiteral("Letter"), 0, [&](TToDo& t) { t.SetidList(home); });
    ASSERT_EQ(Sync(*DB, a), QString());
    auto collectionOf = [&](const QString& Name) {
        const QString calendars = Server->CalendarHomePath();
        for (const QString& child : Server->Children(calendars))
            if (Server->DisplayName(calendars + u'/' + child) == Name) return calendars + u'/' + child;
        return QString();
    };
    // Despite the name this returns the file names of the resources that hold the to-do. That is
    // what the end of the test needs to read the content again. A collection that does not exist
    // gives an empty list.
    auto titlesIn = [&](const QString& Name) {
        QStringList out;
        const QString path = collectionOf(Name);
        if (path.isEmpty()) return out;
        for (const QString& child : Server->Children(path))
            if (Server->Content(path + u'/' + child).contains("SUMMARY:Letter")) out << child;
        return out;
    };
    ASSERT_FALSE(collectionOf(QStringLiteral("Home")).isEmpty());
    // Work holds no to-do yet, but its collection is there already, so the later move has a
    // target.
    ASSERT_FALSE(collectionOf(QStringLiteral("Work")).isEmpty());
    EXPECT_EQ(titlesIn(QStringLiteral("Home")).size(), 1);
    EXPECT_EQ(titlesIn(QStringLiteral("Work")).size(), 0);

    PassSeconds(30);
    EditToDo(*DB, id, [&](TToDo& t) { t.SetidList(work); });
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(titlesIn(QStringLiteral("Home")).size(), 0);
    EXPECT_EQ(titlesIn(QStringLiteral("Work")).size(), 1);
    // A move across collections consists of a copy written to the new one and the old one deleted.
    // The single DELETE is the old copy in Home.
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 1u);
    {
        TSyncInfoList rows(*DB, stOwnCloud);
        rows.Load(a, CloudLayout::SubKeyToDos);
        ASSERT_EQ(rows.Count(), 1);
        // In the to-dos' pairing rows Hash holds the list. There must be one row that now names
        // Work. A row still naming Home would send the next run looking in the wrong collection.
        EXPECT_EQ(rows.Get(0)->Hash(), work);
    }
    // The pairing followed: the next run finds the pair unchanged.
    PassSeconds(30);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Puts(), 0);
    EXPECT_EQ(Server->RecordsOf("DELETE").size(), 0u);
    // And a later edit rewrites the one copy in the new collection.
    PassSeconds(30);
    // This edit leaves the list alone, so it shows where the program believes the copy to be: the
    // text must appear in Work, and nothing may reappear in Home.
    EditToDo(*DB, id, [](TToDo& t) { t.SetText(QStringLiteral("Stamps")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(titlesIn(QStringLiteral("Home")).size(), 0);
    const QStringList moved = titlesIn(QStringLiteral("Work"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(Server->Content(collectionOf(QStringLiteral("Work")) + u'/' + moved[0]).contains("DESCRIPTION:Stamps"));
}

TEST_F(ToDosTest, theNewerChangeWinsWhenBothSidesChanged) {
    // The server stamps its objects by the program's (moved) clock.
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    // Ids are local to each database. The test keeps onA for the first and looks up onB by title
    // on the second.
    const qint64 onA = AddToDo(*DB, QStringLiteral("Plan"));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    const qint64 onB = FindToDo(Second(), QStringLiteral("Plan"));
    ASSERT_NE(onB, 0);
    // The question mark tells a to-do that is gone from one whose location is empty.
    auto locationOn = [&](TDB& Db, qint64 ID) {
        TToDoList list(Db);
        list.Load(QString::number(ID));
        return list.Count() ? list.Get(0)->Location() : QStringLiteral("?");
    };
    // B changes it first, A later: A's copy is newer than the server's.
    PassSeconds(2);
    // Counted from the first runs, B edits at 2 seconds and uploads at 8.5, and A edits at 15. A's
    // change is later than the server's copy and has to replace it.
    EditToDo(Second(), onB, [](TToDo& t) { t.SetLocation(QStringLiteral("B")); });
    PassSeconds(6.5);
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(6.5);
    EditToDo(*DB, onA, [](TToDo& t) { t.SetLocation(QStringLiteral("A")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(ResourceOf(QStringLiteral("Plan")).contains(QStringLiteral("\r\nLOCATION:A\r\n")));
    ASSERT_EQ(Sync(Second(), b), QString());
    EXPECT_EQ(locationOn(Second(), onB), QStringLiteral("A"));

    // A changes it first, B later and syncs first: the server's copy is newer.
    PassSeconds(10);
    // Going on from 15 seconds, A edits at 25, B edits and uploads at 35, and A runs at 45. A's
    // run is the last one, yet its change is the older one and gives way. The time of the change
    // decides, not the order of the runs.
    EditToDo(*DB, onA, [](TToDo& t) { t.SetLocation(QStringLiteral("A2")); });
    PassSeconds(10);
    EditToDo(Second(), onB, [](TToDo& t) { t.SetLocation(QStringLiteral("B2")); });
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(locationOn(*DB, onA), QStringLiteral("B2"));
    EXPECT_TRUE(ResourceOf(QStringLiteral("Plan")).contains(QStringLiteral("\r\nLOCATION:B2\r\n")));
}

// The user edits the to-do in the program while the run holds the
// server's change for it: the edit stays, and the next runs send it on.
TEST_F(ToDosTest, aToDoEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    const qint64 onA = AddToDo(*DB, QStringLiteral("Plan"));
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    const qint64 onB = FindToDo(Second(), QStringLiteral("Plan"));
    ASSERT_NE(onB, 0);
    auto locationOn = [&](TDB& Db, qint64 ID) {
        TToDoList list(Db);
        list.Load(QString::number(ID));
        return list.Count() ? list.Get(0)->Location() : QStringLiteral("?");
    };
    PassSeconds(10);
    // This puts a change on the server that the second computer has not seen yet. Its next run
    // will fetch it while the same to-do is being edited there.
    EditToDo(*DB, onA, [](TToDo& t) { t.SetLocation(QStringLiteral("Server")); });
    ASSERT_EQ(Sync(*DB, a), QString());
    PassSeconds(10);
    // At step 16 of the run the edit is made in the second computer's database, from outside the
    // running worker. The result tells afterwards whether that happened.
    const auto edited = EditDuringRun<TToDosSyncThread>(16, Second().DatabaseName(), [onB](TDB& Other) {
        EditToDo(Other, onB, [](TToDo& t) { t.SetLocation(QStringLiteral("Local")); });
    });
    ASSERT_EQ(Sync(Second(), b), QString());
    // The checkpoint hook is static as well. It is cleared here so that the following runs go
    // through without it.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // If the edit had not taken place during the run, the checks below would say nothing about the
    // conflict.
    ASSERT_TRUE(*edited);
    EXPECT_EQ(locationOn(Second(), onB), QStringLiteral("Local"));
    PassSeconds(10);
    // Two runs are needed for the edit to travel: this one sends it from the second computer, and
    // the next one brings it to the first.
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(locationOn(*DB, onA), QStringLiteral("Local"));
    EXPECT_EQ(locationOn(Second(), onB), QStringLiteral("Local"));
}

TEST_F(ToDosTest, theListsAndFieldTablesAreKeptInStepWhenToDosNeedNoSync) {
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Once"));
    ASSERT_EQ(Sync(*DB, a), QString());
    // The same folder can be reached under two roots of the server, and the file is looked for
    // under both. The path of the first hit is returned, or an empty string.
    auto tablePath = [&](const char* Name) {
        for (const QString& p : {QStringLiteral("/remote.php/dav/files/ann/VexaPlanner/"),
                                 QStringLiteral("/remote.php/webdav/VexaPlanner/")})
            if (Server->Exists(p + QLatin1String(Name))) return p + QLatin1String(Name);
        return QString();
    };
    const QString lists = tablePath("ToDoLists.csv");
    ASSERT_FALSE(lists.isEmpty());
    // A new list only: the to-dos need no sync, the lists table takes it.
    {
        // The new list holds no to-do, so nothing about the to-dos themselves has changed. If the
        // tables were handled just when to-dos need a sync, the list would never reach the server.
        TToDoListInfoList l(*DB);
        l.LoadAccount(1);
        TTreeInfo* n = l.AddNew();
        n->SetidAccount(1);
        n->SetName(QStringLiteral("Errands"));
        l.Store(false);
    }
    // After clearing, the recorded uploads are those of the next run. The tables end in .csv and
    // the to-dos in .ics, so the path tells which of them was written.
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_TRUE(Server->Content(lists).contains("Errands"));
    // No to-do was written.
    for (const auto& put : Server->RecordsOf("PUT")) EXPECT_TRUE(put.Path.endsWith(QLatin1String(".csv"))) << qPrintable(put.Path);
}

TEST_F(ToDosTest, remindersAreAbsoluteAlarmsAndEmailAlarmsOnTheServerThatWantsThem) {
    const QString oldHost = Settings::DAV::EmailAlarmsHost.Get();
    // The setting is global to the process. The destructor puts the old host back also when a
    // fatal assertion leaves the test early, so later tests do not inherit the changed one.
    struct TRestore {
        QString Host;
        ~TRestore() { Settings::DAV::EmailAlarmsHost = Host; }
    } restore{oldHost};
    // DatePart drops the time of day, so the due time is noon three days ahead and the reminder
    // 11:00 of the same day. Both lie in the future whenever the test runs.
    const TDateTime due(TDateTime::Now().DatePart() + 3 + 0.5);
    const TDateTime when(due.Value() - 1.0 / 24.0);
    auto withReminder = [&](TToDo& t) {
        t.SetDueDate(due);
        t.Reminders().AddNew()->SetTime(when);
    };
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Popup"), 0, withReminder);
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString popup = ResourceOf(QStringLiteral("Popup"));
    EXPECT_TRUE(popup.contains(QStringLiteral("ACTION:DISPLAY"))) << qPrintable(popup);
    // The alarm carries a point in time and not an offset from the due time.
    EXPECT_TRUE(popup.contains(QStringLiteral("VALUE=DATE-TIME"))) << qPrintable(popup);

    // The server's host named as the one of e-mail alarms.
    Settings::DAV::EmailAlarmsHost = QUrl(Server->Address()).host();
    PassSeconds(30);
    // A new to-do is written after the setting has changed, so its alarm shows the new kind.
    AddToDo(*DB, QStringLiteral("Mail"), 0, withReminder);
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString mail = ResourceOf(QStringLiteral("Mail"));
    EXPECT_TRUE(mail.contains(QStringLiteral("ACTION:EMAIL"))) << qPrintable(mail);

    // The reminder time arrives unchanged on the other computer.
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    TToDoList list(Second());
    list.Load(QString::number(FindToDo(Second(), QStringLiteral("Popup"))));
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list.Get(0)->Reminders().Count(), 1);
    // iCalendar times have whole seconds, so a fraction can get lost on the way. A difference of
    // up to one second is accepted.
    EXPECT_NEAR(list.Get(0)->Reminders().Get(0)->Time().Value(), when.Value(), 1.0 / 86400.0);
}

namespace {

// A contacts worker that only holds contact pairings, as the real one has
// them once its contacts are stored.
class TContactPairsWorker : public TBaseOwnCloudThread {
public:
    TContactPairsWorker(TOwnCloudSyncThread& Manager, TSyncEvent* Stored, std::vector<std::pair<qint64, QString>> Rows)
        : TBaseOwnCloudThread(Manager), FStored(Stored), FRows(std::move(Rows)) {}
    // Finish is called here and not left to the base class. By the time a base destructor runs,
    // FRows and FDB are already destroyed and the ExecuteSync of this class is no longer
    // reachable, so the worker must have ended before.
    ~TContactPairsWorker() override { Finish(); }

protected:
    // The pairings are set before the event is raised. A worker that waits for the event may read
    // them at once, and in the other order it could find none. The event pointer may be null, in
    // which case nobody is told.
    void ExecuteSync() override {
        FDB = CreateDB();
        auto list = std::make_unique<TSyncInfoList>(*FDB, stOwnCloud);
        for (const auto& [local, text] : FRows) list->Add(TextHash64(text), local, text, QString());
        SetSyncInfo(std::move(list));
        if (FStored) FStored->Set();
    }

private:
    TSyncEvent* FStored;
    std::vector<std::pair<qint64, QString>> FRows;
    // The pairing list is built on this database and handed on by ExecuteSync. The database is
    // therefore kept in the object and not in a local variable, which would be gone when the
    // method returns.
    std::unique_ptr<TDB> FDB;
};

} // namespace

TEST_F(ToDosTest, assigneesTravelAsTheirContactPairingsAndUnpairedOnesAreLeftOut) {
    auto addContact = [](TDB& Db, const QString& Name) {
        TContactList list(Db);
        TContact* c = list.AddNew();
        c->SetFullName(Name);
        list.Store(false);
        return c->idItem();
    };
    const qint64 ann = addContact(*DB, QStringLiteral("Ann"));
    const qint64 bob = addContact(*DB, QStringLiteral("Bob"));
    // The extra contact shifts the ids on the second computer, so that Ann's id there is not
    // simply the one she has on the first.
    addContact(Second(), QStringLiteral("Someone"));
    const qint64 annB = addContact(Second(), QStringLiteral("Ann"));
    // Each computer's contact pairings, by the database the run works on.
    const QString first = DB->DatabaseName();
    // The factory is called for each run and captures the contact ids by reference, so the runs
    // must take place while this test's variables still exist. The database name is captured by
    // value.
    TCloudWorkers::Register(cwContacts, [&, first](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        std::vector<std::pair<qint64, QString>> rows;
        // Both computers pair Ann under the same text but with their own id for her. Bob gets no
        // row on purpose.
        if (M.RunDB() && M.RunDB()->DatabaseName() == first) rows = {{ann, QStringLiteral("ann-card")}};
        else rows = {{annB, QStringLiteral("ann-card")}};
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TContactPairsWorker>(M, Stored, rows));
    });
    // Contacts have to be among the profile's types, since the to-dos take the assignees' pairings
    // from the contacts worker.
    const TItemTypes types = ItemTypeBit(itToDo) | ItemTypeBit(itContact);
    const qint32 a = AddProfile(*DB, stOwnCloud, DavURL(), types);
    AddToDo(*DB, QStringLiteral("Call"), 0, [&](TToDo& t) {
        t.SetAssignees({QString::number(ann), QString::number(bob)});
    });
    ASSERT_EQ(Sync(*DB, a), QString());
    const QString r = ResourceOf(QStringLiteral("Call"));
    // The line ends directly after ann-card, which shows that Bob left neither an entry nor a
    // separator behind.
    EXPECT_TRUE(r.contains(QStringLiteral("\r\nX-VEXA-ASSIGNEES:ann-card\r\n"))) << qPrintable(r);

    const qint32 b = AddProfile(Second(), stOwnCloud, DavURL(), types);
    ASSERT_EQ(Sync(Second(), b), QString());
    TToDoList list(Second());
    list.Load(QString::number(FindToDo(Second(), QStringLiteral("Call"))));
    ASSERT_EQ(list.Count(), 1);
    // The text from the server has been turned back into the receiver's id for Ann. The sender's
    // number would mean nothing here.
    EXPECT_EQ(list.Get(0)->GetAssignees(), QStringList{QString::number(annB)});
}

TEST_F(ToDosTest, aNewSubtaskListedBeforeItsNewParentStillFindsIt) {
    const qint32 a = Profile(*DB);
    AddToDo(*DB, QStringLiteral("Own"));
    ASSERT_EQ(Sync(*DB, a), QString());
    // Listed (and fetched) before its parent, and one level deeper still.
    PutForeign(QStringLiteral("a-child"), QStringLiteral("SUMMARY:Child\r\nRELATED-TO:z-parent\r\n"));
    // In order of names the child comes first, then the grandchild, then the parent. Neither link
    // can be resolved from what was listed earlier for the child, so the worker has to settle
    // parents with the whole set in view.
    PutForeign(QStringLiteral("b-grandchild"), QStringLiteral("SUMMARY:Grandchild\r\nRELATED-TO:a-child\r\n"));
    PutForeign(QStringLiteral("z-parent"), QStringLiteral("SUMMARY:Parent\r\n"));
    ASSERT_EQ(Sync(*DB, a), QString());
    std::map<QString, QString> parentOf;
    for (const auto& t : ToDos(*DB)) parentOf[t.Title] = t.Parent;
    EXPECT_EQ(parentOf[QStringLiteral("Child")], QStringLiteral("Parent"));
    EXPECT_EQ(parentOf[QStringLiteral("Grandchild")], QStringLiteral("Child"));
    EXPECT_EQ(parentOf[QStringLiteral("Parent")], QString());
}

TEST_F(ToDosTest, fromTheProgramUnpairedServerToDosGoOnlyWithDeleteItems) {
    const struct {
        bool DeleteItems;
        QStringList Left;
    } cases[] = {{true, {QStringLiteral("Own")}}, {false, {QStringLiteral("Foreign"), QStringLiteral("Own")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DeleteItems);
        // Removes the collections of the round before, so that its to-dos do not count in the
        // second round.
        for (const QString& child : Server->Children(Server->CalendarHomePath()))
            Server->Remove(Server->CalendarHomePath() + u'/' + child);
        // Each round uses a database of its own. Otherwise the second round would start with the
        // profile, the to-do and the pairings of the first.
        TDB& db = c.DeleteItems ? *DB : Second();
        const qint32 p = Profile(db, sdFromVexa, c.DeleteItems);
        AddToDo(db, QStringLiteral("Own"));
        ASSERT_EQ(Sync(db, p), QString());
        PutForeign(QStringLiteral("foreign"), QStringLiteral("SUMMARY:Foreign\r\n"));
        // The foreign to-do has no pairing. With DeleteItems it is removed from the server,
        // without it stays there. In neither case may it be brought into the program, as the
        // direction is from the program.
        ASSERT_EQ(Sync(db, p), QString());
        EXPECT_EQ(ServerTitles(), c.Left);
        EXPECT_EQ(Titles(db), QStringList{QStringLiteral("Own")});
    }
}

TEST_F(ToDosTest, eventsAndToDosOfOneProfileShareTheCollectionWithoutMixingUp) {
    RegisterTasksWorker();
    SetLangTexts({{1032, QStringLiteral("Events")}});
    const TItemTypes types = ItemTypeBit(itToDo) | ItemTypeBit(itTask);
    const qint32 a = AddProfile(*DB, stOwnCloud, DavURL(), types);
    AddToDo(*DB, QStringLiteral("A to-do"));
    {
        TTaskList list(*DB);
        TTask* t = list.AddNew();
        t->SetTitle(QStringLiteral("An event"));
        // The event lies two days ahead, from 09:36 to 12:00, and so inside the window from
        // yesterday to five days ahead that is loaded on the second computer.
        t->SetStartTime(TDateTime(TDateTime::Now().DatePart() + 2 + 0.4));
        t->SetEndTime(TDateTime(TDateTime::Now().DatePart() + 2 + 0.5));
        list.Store(false, false);
    }
    ASSERT_EQ(Sync(*DB, a), QString());
    // ServerTitles reads just the shared collection, so both titles here mean that the event and
    // the to-do lie side by side in it. The component name is what tells them apart.
    EXPECT_EQ(ServerTitles(), (QStringList{QStringLiteral("A to-do"), QStringLiteral("An event")}));
    EXPECT_TRUE(ResourceOf(QStringLiteral("A to-do")).contains(QStringLiteral("BEGIN:VTODO")));
    EXPECT_TRUE(ResourceOf(QStringLiteral("An event")).contains(QStringLiteral("BEGIN:VEVENT")));

    const qint32 b = AddProfile(Second(), stOwnCloud, DavURL(), types);
    ASSERT_EQ(Sync(Second(), b), QString());
    // The event must not arrive as a to-do, nor the to-do as an event. Both lists are therefore
    // checked for having exactly one entry.
    EXPECT_EQ(Titles(Second()), QStringList{QStringLiteral("A to-do")});
    TTaskList events(Second());
    events.LoadAccount(1, TDateTime(TDateTime::Now().DatePart() - 1), TDateTime(TDateTime::Now().DatePart() + 5));
    ASSERT_EQ(events.Count(), 1);
    EXPECT_EQ(events.Get(0)->Title(), QStringLiteral("An event"));
    Server->ClearRecords();
    ASSERT_EQ(Sync(Second(), b), QString());
    // If one worker took the other's resources for its own unpaired ones, this second run would
    // try to write or mend something.
    EXPECT_EQ(Puts(), 0);
}
