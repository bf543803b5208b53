// To-dos and their lists between two database files through a whole run:
// assignees through the contact pairs, custom values through the field
// pairs, the pattern rule of day 10000, follow-ups without a message pair,
// and a change on both sides settled by the later stamp.

#include "core/items/Contact.h"
#include "core/items/RepeatInfo.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/SyncToDos.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <functional>

using namespace vexatest;

namespace {

constexpr quint32 ToDoTypes = (quint32(1) << itToDo) | (quint32(1) << itContact);

class SyncToDosTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        for (TDBSyncKinds::TEntry* e : {&k.CollectedContacts, &k.NoteIcons, &k.Notes, &k.Events, &k.Accounts,
                                         &k.Messages, &k.Passwords, &k.ItemLinks, &k.SyncProfiles, &k.Templates,
                                         &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        k.Contacts = [](TDBSyncRun& Run) { SyncContacts(Run, false); };
        k.ToDos = [](TDBSyncRun& Run) { SyncToDos(Run); };
        At(T0);
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    void Run(quint8 direction, bool deleteItems = false) {
        SyncDatabases(*First, *Second, direction, ToDoTypes, deleteItems, QString(), QString(), stVexaSync);
    }
    static qint64 AddToDo(TDB& db, const QString& title, const std::function<void(TToDo&)>& more = {}) {
        TToDoList list(db);
        TToDo& t = *list.AddNew();
        t.SetTitle(title);
        t.SetStartTime(TDateTime(46000.0));
        t.SetEndTime(TDateTime(46001.0));
        if (more) more(t);
        list.Store(false);
        return t.idItem();
    }
    static TToDo* Find(TToDoList& list, const QString& title) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == title) return list.Get(i);
        return nullptr;
    }
    static qint64 Patterns(TDB& db, qint64 id) {
        return db.ReadFieldAsInt64(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"), id);
    }

    TDBSyncKinds Saved;
};

TEST_F(SyncToDosTest, assigneesAndCustomValuesTravelThroughTheirPairs) {
    qint64 ann = 0;
    {
        TContactList contacts(*First);
        TContact& c = *contacts.AddNew();
        c.SetFieldByID(1, QStringLiteral("Ann"));
        contacts.Store(false);
        ann = c.idItem();
    }
    qint32 effort = 0;
    {
        TTaskFieldList fields(*First, itToDo);
        effort = fields.Get(fields.AddField(QStringLiteral("Effort"), 0))->idField();
        fields.Store(false);
    }
    AddToDo(*First, QStringLiteral("Report"), [&](TToDo& t) {
        t.SetAssignees({QString::number(ann), QStringLiteral("987654321")});
        t.SetFieldByID(effort, QStringLiteral("3 days"));
        t.SetFollowUpID(424242);
    });
    Run(1);
    TContactList contacts(*Second);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    TTaskFieldList fields(*Second, itToDo);
    const qsizetype at = fields.IndexOfFieldByName(QStringLiteral("Effort"));
    ASSERT_GE(at, 0);
    TToDoList second(*Second);
    second.LoadAll();
    TToDo* copy = Find(second, QStringLiteral("Report"));
    ASSERT_NE(copy, nullptr);
    // The assignee without a partner is left out; the follow-up of a
    // message that is not paired is cleared.
    EXPECT_EQ(copy->GetAssignees(), QStringList{QString::number(contacts.Get(0)->idItem())});
    EXPECT_EQ(copy->GetFieldByID(fields.Get(at)->idField()), QStringLiteral("3 days"));
    EXPECT_EQ(copy->FollowUpID(), 0);
}

TEST_F(SyncToDosTest, aPatternStartingBeforeDayTenThousandMeansNone) {
    const qint64 f = AddToDo(*First, QStringLiteral("Water plants"), [](TToDo& t) {
        t.GetRepeatInfo().SetStartDate(TDateTime(46000.0));
        t.GetRepeatInfo().SetRepeatType(rtDaily);
    });
    At(T0 + Minute);
    Run(1);
    TToDoList second(*Second);
    second.LoadAll();
    TToDo* copy = Find(second, QStringLiteral("Water plants"));
    ASSERT_NE(copy, nullptr);
    const qint64 s = copy->idItem();
    ASSERT_EQ(Patterns(*Second, s), 1);
    // The first's pattern now starts in 1900: it counts as none.
    At(T0 + 10 * Minute);
    First->ExecWriteSQL(1, QStringLiteral("update RepeatInfo set StartDate='1.1.1900' where idTask=%1").arg(f), false);
    {
        TToDoList list(*First);
        list.Load(QString::number(f));
        list.Get(0)->SetText(QStringLiteral("changed"));
        list.Store(false);
    }
    At(T0 + 20 * Minute);
    Run(1);
    EXPECT_EQ(Patterns(*Second, s), 0);
}

TEST_F(SyncToDosTest, bothWaysADoubleChangeGoesToTheLaterStampAndEqualStampsToTheSecond) {
    struct TCase {
        const char* Name;
        double FirstAt, SecondAt;
        const char* Wanted;
    };
    const TCase cases[] = {{"the first's later", 12, 11, "first's"},
                           {"the second's later", 11, 12, "second's"},
                           {"equal stamps", 12, 12, "second's"}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString title = QStringLiteral("Task %1").arg(++n);
        At(T0);
        const qint64 f = AddToDo(*First, title);
        At(T0 + Minute);
        Run(3);
        const auto change = [&](TDB& db, qint64 id, double at, const QString& text) {
            At(T0 + at * Minute);
            TToDoList list(db);
            list.Load(QString::number(id));
            ASSERT_EQ(list.Count(), 1);
            list.Get(0)->SetText(text);
            list.Store(false);
        };
        TToDoList second(*Second);
        second.LoadAll();
        ASSERT_NE(Find(second, title), nullptr);
        change(*First, f, c.FirstAt, QStringLiteral("first's"));
        change(*Second, Find(second, title)->idItem(), c.SecondAt, QStringLiteral("second's"));
        At(T0 + 30 * Minute);
        Run(3);
        for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())}) {
            TToDoList list(*db);
            list.LoadAll();
            ASSERT_NE(Find(list, title), nullptr);
            EXPECT_EQ(Find(list, title)->Text(), QString::fromLatin1(c.Wanted));
        }
    }
    // Nothing more to carry.
    ResetDBSyncCounters(SyncCopiedCounts());
    At(T0 + 40 * Minute);
    Run(3);
    EXPECT_EQ(SyncCopiedCounts()[itToDo], 0);
}

} // namespace
