// The module refresh thread over a real database: what each kind reports
// as new, changed and deleted, the freeing rule of its threads, the stop
// step, a refresh whose connection fails, and where the threads' connections
// go: never closed on the user-interface thread. A thread without a result
// parks its connection for the next refresh before it ends; one with a
// result keeps it open while the window may read through it and parks it
// once released; a parked connection serves only a refresh of the same
// connection and sees what was stored after it was parked; few stay parked;
// the stop step returns with every connection closed; a result whose window
// is gone is let go, one of a refresh started without a window waits to be
// taken.
#include "modules/frames/SyncThr.h"

#include "core/db/DBEvents.h"
#include "core/db/SQLLog.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QEvent>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// Runs refreshes on their own threads over a fixture database and checks what they report, when
// the threads are freed and where their connections go. A typical case loads a list as the
// snapshot, changes rows by SQL, starts a refresh and handles events until the window has counted
// a WM_REFRESHDONE or the threads are gone. GetRefreshResult then finds the result by its list,
// and CancelRefreshThreads releases it; the result is read only in between. The thread counters
// are shared by the whole program, so most checks compare with a value taken earlier. The later
// fixture adds a gate that can hold connection closes.
class SyncThrTestWindow : public QObject {
public:
    int Results = 0;

protected:
    bool event(QEvent* e) override {
        if (int(e->type()) == ModuleRefresh::WM_REFRESHDONE) {
            ++Results;
            return true;
        }
        return QObject::event(e);
    }
};

// Gives a set, so the checks built on it do not depend on the order of the rows; a null list
// counts as empty.
QSet<qint64> SyncThrIDs(const TVexaItemList* list) {
    QSet<qint64> ids;
    if (list)
        for (qsizetype i = 0; i < list->Count(); ++i) ids.insert(list->Get(i)->idItem());
    return ids;
}

// Deleted ids arrive as text. toLongLong gives 0 for text that is no number, so a malformed id
// would show up as 0 in the set.
QSet<qint64> SyncThrIDs(const QStringList* list) {
    QSet<qint64> ids;
    if (list)
        for (const QString& id : *list) ids.insert(id.toLongLong());
    return ids;
}

class SyncThrDBTest : public vexauitest::FormsDBTest {
protected:
    // Stores one calendar, one to-do list and one note tree under account 1, the parents that the
    // Add helpers put their items in. The live count is taken last, as the level every case must
    // return to.
    void SetUp() override {
        FormsDBTest::SetUp();
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Cal')")
                 .arg(Calendar));
        ToDoList = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'List')")
                 .arg(ToDoList));
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        LiveBefore = ModuleRefresh::TSyncThread::LiveCount();
    }
    void TearDown() override {
        // Stops the threads while the database and the window they post to still exist; the base
        // teardown comes only after that.
        ModuleRefresh::StopRefreshThreads();
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        FormsDBTest::TearDown();
    }

    // The stamp fills both CREATED and LASTCHANGED, because arg replaces every %3. Cases choose it
    // to place a row before or after what the list has seen.
    qint64 AddToDo(const QString& changed) {
        const qint64 id = NewItemID(itToDo);
        Exec(QStringLiteral("insert into TODOEDITVIEW (IDTODO, IDPARENT, READACCESS, WRITEACCESS, STATUS, IDLIST, "
                            "TITLE, CREATED, LASTCHANGED) values (%1, 0, -1, -1, 0, %2, 't', timestamp '%3', "
                            "timestamp '%3')")
                 .arg(id)
                 .arg(ToDoList)
                 .arg(changed));
        return id;
    }
    // Takes only the date: the event runs from 10:00 to 11:00 on that day, and its stamp is always
    // the start of 2020.
    qint64 AddEvent(const QString& start) {
        const qint64 id = NewItemID(itTask);
        Exec(QStringLiteral("insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, TITLE, STARTTIME, "
                            "ENDTIME, STATUS, CALENDAR, CREATED, LASTCHANGED) values (%1, 0, -1, -1, 'e', "
                            "timestamp '%2 10:00:00', timestamp '%2 11:00:00', 0, %3, timestamp '2020-01-01 00:00:00', "
                            "timestamp '2020-01-01 00:00:00')")
                 .arg(id)
                 .arg(start)
                 .arg(Calendar));
        return id;
    }
    // collected is 0 or 1 and goes to COLLADR. It matches the third constructor argument of
    // TContactList, which is false for ordinary contacts and true for collected addresses.
    qint64 AddContact(int collected, const QString& changed) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                            "STATUS, COLLADR, CREATED, LASTCHANGED) values (%1, 1, -1, -1, 'c', 0, %2, "
                            "timestamp '%3', timestamp '%3')")
                 .arg(id)
                 .arg(collected)
                 .arg(changed));
        return id;
    }
    qint64 AddNote() {
        const qint64 id = NewItemID(itNote);
        Exec(QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, "
                            "STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, 'n', 0, "
                            "timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00')")
                 .arg(id)
                 .arg(Tree));
        return id;
    }
    // IDTASK holds the id of an item of whatever kind, and ITEMTYPE tells which, so the same call
    // serves to-dos and notes.
    void AddReminder(qint64 item, int kind, const QString& time) {
        Exec(QStringLiteral("insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME) values (%1, %2, %3, "
                            "timestamp '%4')")
                 .arg(NewItemID(itTask))
                 .arg(item)
                 .arg(kind)
                 .arg(time));
    }
    // Runs one refresh to its end: true when it delivered. It waits for
    // every thread it started to be gone, not for any one thread: a released
    // thread of the step before may end first.
    template <class L> bool Refresh(L& list, TDateTime from = TDateTime(), TDateTime to = TDateTime()) {
        const int before = Window.Results;
        // The attachment overload takes no time range. The branch must be chosen at compile time,
        // as the other call has to be dropped for that type.
        if constexpr (std::is_same_v<L, TAttachmentList>)
            ModuleRefresh::StartRefreshThread(list, &Window);
        else
            ModuleRefresh::StartRefreshThread(list, &Window, from, to);
        // Both conditions are needed. A refresh without a result posts nothing, so only the live
        // count shows its end; one with a result keeps its thread alive, so only the notice does.
        // While another list's result is held, the count cannot fall back to LiveBefore, and a
        // refresh that finds nothing would wait until ProcessUntil gives up.
        EXPECT_TRUE(vexatest::ProcessUntil([&] {
            return Window.Results > before || ModuleRefresh::TSyncThread::LiveCount() == LiveBefore;
        }));
        return Window.Results > before;
    }

    SyncThrTestWindow Window;
    qint32 Calendar = 0;
    qint32 ToDoList = 0;
    qint32 Tree = 0;
    int LiveBefore = 0;
};

TEST_F(SyncThrDBTest, emptyListGetsEveryLiveRowAndNoRowsDeliverNothing) {
    const qint64 a = AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    const qint64 b = AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    // Never loaded, so the snapshot is empty and both rows count as new.
    TToDoList todos(*Main);
    ASSERT_TRUE(Refresh(todos));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(todos, items, deleted));
    EXPECT_EQ(SyncThrIDs(items), (QSet<qint64>{a, b}));
    EXPECT_TRUE(deleted->isEmpty());
    ModuleRefresh::CancelRefreshThreads(&todos);
    // The result is out of reach as soon as it is released, even if its thread has not ended yet.
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(todos, items, deleted));

    // No rows at all: nothing is posted and the thread frees itself, as
    // the released one does once its body has ended.
    TContactList groups(*Main, true);
    EXPECT_FALSE(Refresh(groups));
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
}

TEST_F(SyncThrDBTest, toDosReportNewLaterStampedAndReminderChangesButNotOlderStamps) {
    const qint64 older = AddToDo(QStringLiteral("2020-06-01 00:00:00"));
    const qint64 reminded = AddToDo(QStringLiteral("2020-06-01 00:00:00"));
    const qint64 later = AddToDo(QStringLiteral("2020-06-01 00:00:00"));
    const qint64 gone = AddToDo(QStringLiteral("2020-06-01 00:00:00"));
    TToDoList todos(*Main);
    todos.LoadAll();
    ASSERT_EQ(todos.Count(), 4);
    // An id already in the list is reported only for a later stamp, so moving this one back to
    // 2019 must not bring it up.
    Exec(QStringLiteral("update TODOEDITVIEW set LASTCHANGED=timestamp '2019-01-01 00:00:00' where IDTODO=%1").arg(older));
    Exec(QStringLiteral("update TODOEDITVIEW set LASTCHANGED=timestamp '2020-06-02 00:00:00' where IDTODO=%1").arg(later));
    AddReminder(reminded, itToDo, QStringLiteral("2030-01-01 09:00:00"));
    // Puts the stamp back after the reminder is stored, straight in the table, so that the
    // reminder time is the only difference left.
    Exec(QStringLiteral("update TODOS set LASTCHANGED=timestamp '2020-06-01 00:00:00' where IDTODO=%1").arg(reminded));
    Exec(QStringLiteral("delete from TODOEDITVIEW where IDTODO=%1").arg(gone));
    // Its stamp is older than all that the list holds. It is still reported, because an id the
    // snapshot lacks is new whatever its stamp.
    const qint64 added = AddToDo(QStringLiteral("2018-01-01 00:00:00"));
    ASSERT_TRUE(Refresh(todos));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(todos, items, deleted));
    EXPECT_EQ(SyncThrIDs(items), (QSet<qint64>{reminded, later, added}));
    EXPECT_EQ(*deleted, QStringList{QString::number(gone)});
}

TEST_F(SyncThrDBTest, noteWhoseOnlyChangeIsItsReminderIsReported) {
    const qint64 plain = AddNote();
    const qint64 reminded = AddNote();
    TNoteList notes(*Main);
    notes.LoadAll();
    ASSERT_EQ(notes.Count(), 2);
    // Nothing changed: nothing delivered.
    EXPECT_FALSE(Refresh(notes));
    AddReminder(reminded, itNote, QStringLiteral("2031-05-05 08:00:00"));
    // Restores the stamp the list has seen, leaving the reminder as the only thing the comparison
    // can find.
    Exec(QStringLiteral("update NOTES set LASTCHANGED=timestamp '2020-01-01 00:00:00' where IDNOTE=%1").arg(reminded));
    ASSERT_TRUE(Refresh(notes));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(notes, items, deleted));
    EXPECT_EQ(SyncThrIDs(items), QSet<qint64>{reminded});
    EXPECT_FALSE(SyncThrIDs(items).contains(plain));
}

TEST_F(SyncThrDBTest, aNoteTrashedOrDeletedIsReportedWhateverTheStampItCarries) {
    // The list saw every note stamped ahead of the clock, as a move made
    // elsewhere can leave it; the trash then stamps older, equal or later.
    const QString seen = QStringLiteral("2030-01-01 12:00:00");
    const qint64 older = AddNote();
    const qint64 equal = AddNote();
    const qint64 later = AddNote();
    const qint64 gone = AddNote();
    const qint64 kept = AddNote();
    Exec(QStringLiteral("update NOTES set LASTCHANGED=timestamp '%1'").arg(seen));
    TNoteList notes(*Main);
    notes.LoadAll();
    ASSERT_EQ(notes.Count(), 5);
    // One stamp below, one equal to and one above what the list saw. If trashed notes were found
    // by a later stamp, only the third would be reported.
    const std::pair<qint64, QString> trashed[] = {
        {older, QStringLiteral("2020-01-01 00:00:00")}, {equal, seen}, {later, QStringLiteral("2030-01-02 00:00:00")}};
    for (const auto& [id, stamp] : trashed)
        Exec(QStringLiteral("update NOTES set STATUS=1, LASTCHANGED=timestamp '%1' where IDNOTE=%2").arg(stamp).arg(id));
    Exec(QStringLiteral("delete from NOTEEDITVIEW where IDNOTE=%1").arg(gone));
    ASSERT_TRUE(Refresh(notes));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(notes, items, deleted));
    EXPECT_EQ(SyncThrIDs(deleted), (QSet<qint64>{older, equal, later, gone}));
    EXPECT_FALSE(SyncThrIDs(deleted).contains(kept));
    // A trashed note must not come back as changed as well, not even the one whose stamp moved
    // forward; the untouched note is in neither list.
    EXPECT_TRUE(SyncThrIDs(items).isEmpty());
}

TEST_F(SyncThrDBTest, eventMovedOutOfTheShownRangeComesBackAsDeleted) {
    const qint64 stays = AddEvent(QStringLiteral("2024-03-10"));
    const qint64 moves = AddEvent(QStringLiteral("2024-03-12"));
    AddEvent(QStringLiteral("2024-05-01"));
    // The shown range is March 2024. The event in May lies outside it, which leaves two of the
    // three loaded.
    const TDateTime from = TDateTime::EncodeDate(2024, 3, 1);
    const TDateTime to = TDateTime::EncodeDate(2024, 4, 1);
    TTaskList events(*Main);
    events.LoadTimeInterval(from, to, ItemTypeSetOf(itTask));
    ASSERT_EQ(events.Count(), 2);
    Exec(QStringLiteral("update TASKEDITVIEW set STARTTIME=timestamp '2024-06-01 10:00:00', ENDTIME=timestamp "
                        "'2024-06-01 11:00:00' where IDTASK=%1")
             .arg(moves));
    // The refresh gets the same range as the load. The moved event still exists in June, but the
    // thread's read of March no longer finds it, so its id is missing there just as a deleted one
    // would be.
    ASSERT_TRUE(Refresh(events, from, to));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(events, items, deleted));
    EXPECT_EQ(*deleted, QStringList{QString::number(moves)});
    EXPECT_FALSE(SyncThrIDs(items).contains(stays));
}

TEST_F(SyncThrDBTest, contactListsCompareOnlyRowsOfTheirCollectedAddressKind) {
    const qint64 real = AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    const qint64 collected = AddContact(1, QStringLiteral("2020-01-01 00:00:00"));
    TContactList contacts(*Main, false, false);
    contacts.LoadAll();
    TContactList addresses(*Main, false, true);
    addresses.LoadAll();
    ASSERT_EQ(SyncThrIDs(&contacts), QSet<qint64>{real});
    ASSERT_EQ(SyncThrIDs(&addresses), QSet<qint64>{collected});
    Exec(QStringLiteral("update CONTACTEDITVIEW set LASTCHANGED=timestamp '2021-01-01 00:00:00' where IDCONTACT=%1")
             .arg(collected));
    const qint64 newCollected = AddContact(1, QStringLiteral("2021-01-01 00:00:00"));
    // Runs before the refresh of the addresses: it finds nothing and ends by the live count alone,
    // which a held result of the other list would keep up.
    EXPECT_FALSE(Refresh(contacts));
    ASSERT_TRUE(Refresh(addresses));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(addresses, items, deleted));
    EXPECT_EQ(SyncThrIDs(items), (QSet<qint64>{collected, newCollected}));
    EXPECT_TRUE(deleted->isEmpty());
}

TEST_F(SyncThrDBTest, reReadContactsBringTheMembershipsReadWithThemForOneGroupNameFill) {
    const qint64 contact = AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    TContactList groups(*Main, true);
    groups.AddNew()->SetFieldByID(80, QStringLiteral("Family"));
    groups.Store(false);
    // Membership is a row in Assignees, with the group's id in idTask.
    Exec(QStringLiteral("insert into Assignees (idTask,idContact) values (%1, %2)").arg(groups.Get(0)->idItem()).arg(contact));
    TContactList contacts(*Main, false, false);
    contacts.LoadAll();
    // Moves the stamp forward so that the thread reads the contact again, and its memberships with
    // it.
    Exec(QStringLiteral("update CONTACTEDITVIEW set LASTCHANGED=timestamp '2021-01-01 00:00:00' where IDCONTACT=%1")
             .arg(contact));
    ASSERT_TRUE(Refresh(contacts));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    auto& fresh = static_cast<TContactList&>(*items);
    ASSERT_EQ(fresh.Count(), 1);
    // Changed after the thread's read: the first fill shows what was read
    // with the contact, the next one reads again.
    Exec(QStringLiteral("delete from Assignees where idContact=%1").arg(contact));
    // The row is gone from Assignees by now, so the name can only come from what the thread read.
    // That store serves one fill; the second call asks the database and finds no group.
    fresh.LoadGroupNames(groups);
    EXPECT_EQ(fresh.Get(0)->GetGroupNames(), groups.Get(0)->Subject());
    fresh.LoadGroupNames(groups);
    EXPECT_EQ(fresh.Get(0)->GetGroupNames(), QString());
}

TEST_F(SyncThrDBTest, attachmentListsReportTheirChangesToo) {
    const qint64 parent = AddNote();
    TAttachmentList own(*Main, parent);
    TAttachment* a = own.AddNew();
    a->SetFileName(QStringLiteral("a.txt"));
    a->SetAsString(QStringLiteral("x"));
    a->Store(false);
    TAttachment* b = own.AddNew();
    b->SetFileName(QStringLiteral("b.txt"));
    b->Store(false);
    // Made with parent 0 and not the note's id: this is the list of all attachments, compared
    // after one is deleted behind its back.
    TAttachmentList all(*Main, 0);
    all.LoadAll(false);
    Exec(QStringLiteral("delete from ATTACHMENTS where IDATTACHMENT=%1").arg(b->idAttachment));
    ASSERT_TRUE(Refresh(all));
    TAttachmentList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(all, items, deleted));
    // The attachment that stayed is unchanged, so the result consists of the deleted id alone.
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(*deleted, QStringList{QString::number(b->idAttachment)});
}

// A changed note comes with its attachment names read on the refresh
// thread: the shown list asks the database for none when it paints it.
TEST_F(SyncThrDBTest, aChangedItemComesWithItsAttachmentNames) {
    const qint64 plain = AddNote();
    const qint64 withFile = AddNote();
    TNoteList notes(*Main);
    notes.LoadAll();
    ASSERT_EQ(notes.Count(), 2);
    TAttachmentList own(*Main, withFile);
    TAttachment* a = own.AddNew();
    a->SetFileName(QStringLiteral("plan.txt"));
    a->SetAsString(QStringLiteral("x"));
    a->Store(false);
    // Both notes are stamped ahead so that both come back. The one without a file matters too:
    // knowing that it has no names must not cost a read either.
    for (qint64 id : {plain, withFile})
        Exec(QStringLiteral("update NOTES set LASTCHANGED=timestamp '2030-01-01 00:00:00' where IDNOTE=%1").arg(id));
    ASSERT_TRUE(Refresh(notes));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(notes, items, deleted));
    ASSERT_EQ(items->Count(), 2);
    int reads = 0;
    // Set after the refresh has delivered, so the thread's own reads are not counted. The hook
    // refers to a local variable and is taken out again before the case ends.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QStringLiteral("AttachmentNameView"), Qt::CaseInsensitive)) ++reads;
    });
    QMap<qint64, QString> names;
    for (qsizetype i = 0; i < items->Count(); ++i)
        names.insert(items->Get(i)->idItem(), items->Get(i)->GetAttachmentNames());
    SetSQLStepHookForTesting({});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(names.value(withFile), QStringLiteral("plan.txt"));
    EXPECT_EQ(names.value(plain), QString());
}

TEST_F(SyncThrDBTest, withoutAResultTheOutArgumentsStayUntouched) {
    TToDoList todos(*Main);
    // Marker addresses that are compared and never followed. They differ from null, so a call that
    // cleared the arguments on failure would be noticed too.
    TVexaItemList* items = reinterpret_cast<TVexaItemList*>(0x1);
    QStringList* deleted = reinterpret_cast<QStringList*>(0x2);
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(todos, items, deleted));
    EXPECT_EQ(items, reinterpret_cast<TVexaItemList*>(0x1));
    EXPECT_EQ(deleted, reinterpret_cast<QStringList*>(0x2));
}

TEST_F(SyncThrDBTest, aSecondStartCancelsTheFirstAndEachThreadIsFreedOnce) {
    for (int i = 0; i < 5; ++i) AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    TToDoList first(*Main), second(*Main);
    const int destroyedBefore = ModuleRefresh::TSyncThread::DestroyedCount();
    int started = 0;
    // Starts, cancels and results over two lists, raced against the bodies.
    for (int round = 0; round < 30; ++round) {
        ModuleRefresh::StartRefreshThread(first, &Window);
        ++started;
        // Odd rounds start the first list twice, so the second start replaces a thread that may be
        // at any stage; even rounds start the other list. Every third round, beginning with round
        // 0, also cancels the second list.
        ModuleRefresh::StartRefreshThread(round % 2 ? first : second, &Window);
        ++started;
        if (round % 3 == 0) ModuleRefresh::CancelRefreshThreads(&second);
        QCoreApplication::processEvents();
    }
    // At most one live thread per list once the others finished.
    ASSERT_TRUE(vexatest::ProcessUntil([&] {
        // Each list may keep one thread with its result, hence the two. With 60 starts, at least
        // 58 threads must be gone by now.
        return ModuleRefresh::TSyncThread::LiveCount() - LiveBefore <= 2 &&
               ModuleRefresh::TSyncThread::DestroyedCount() - destroyedBefore >= started - 2;
    }));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    // The last round, 29, is odd and starts this list again, so its newest thread delivers. The
    // list was never loaded and gets all five rows.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::GetRefreshResult(first, items, deleted); }));
    EXPECT_EQ(items->Count(), 5);
    ModuleRefresh::CancelRefreshThreads(&first);
    ModuleRefresh::CancelRefreshThreads(&second);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    // Checked for equality: a leaked thread would leave the count below 60, and one freed twice
    // would push it above.
    EXPECT_EQ(ModuleRefresh::TSyncThread::DestroyedCount() - destroyedBefore, started);
}

TEST_F(SyncThrDBTest, theStopStepFreesEveryThreadAndTheNextStartMakesANewList) {
    AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    TToDoList todos(*Main), others(*Main);
    ASSERT_TRUE(Refresh(todos));
    // Now one thread holds a finished result and another may still be running, so the stop step
    // has to deal with both.
    ModuleRefresh::StartRefreshThread(others, &Window);
    ASSERT_TRUE(ModuleRefresh::RefreshThreadListExists());
    // Goes through the event instead of calling the stop function, which also proves that the
    // refresh code listens for it. The count is checked at once, without handling events in
    // between: the step itself waits.
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_FALSE(ModuleRefresh::RefreshThreadListExists());
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(todos, items, deleted));
    ASSERT_TRUE(Refresh(todos));
    EXPECT_TRUE(ModuleRefresh::RefreshThreadListExists());
    EXPECT_TRUE(ModuleRefresh::GetRefreshResult(todos, items, deleted));
}

TEST_F(SyncThrDBTest, aFailingConnectionDeliversNothingAndLeavesALogLine) {
    AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    TToDoList todos(*Main);
    // Has a user name but is never opened and names no database. While it is the main database, a
    // refresh takes its connection settings from it and cannot connect, although the list itself
    // belongs to Main.
    TDatabase closed;
    closed.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    SetMainDatabase(&closed);
    const QString logBefore = ActionLogText();
    EXPECT_FALSE(Refresh(todos));
    // The main database is put back before the local one goes out of scope.
    SetMainDatabase(Main.get());
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    EXPECT_EQ(Window.Results, 0);
    const QString log = ActionLogText();
    EXPECT_NE(log, logBefore);
    EXPECT_TRUE(log.contains(QStringLiteral("Error"))) << log.right(300).toStdString();
}

// A refresh that finds the list as the database holds it says so through
// its no-change callback (a window's "changed" flag can clear); one with a
// result, a failed one, a cancelled one and one whose window went say
// nothing through it.
TEST_F(SyncThrDBTest, aRefreshThatFindsNothingSaysSoOnlyWhenItEndedCleanlyForALiveWindow) {
    AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    TToDoList todos(*Main);
    todos.LoadAll();
    ASSERT_EQ(todos.Count(), 1);
    int noChange = 0;
    // Each step waits for every thread it started to be gone (a released
    // thread of the step before may go first).
    const auto allGone = [this] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; };
    const auto run = [&](QObject* window) {
        const int results = Window.Results;
        // The counter needs no lock, because the callback is queued to this thread and runs only
        // while events are handled.
        ModuleRefresh::StartRefreshThread(todos, window, TDateTime(), TDateTime(), [&noChange] { ++noChange; });
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return Window.Results > results || allGone(); }));
        // The queued callback has had its turn.
        QCoreApplication::processEvents();
        return Window.Results > results;
    };
    // Unchanged: no notice, one callback.
    EXPECT_FALSE(run(&Window));
    EXPECT_EQ(noChange, 1);
    // A change: the notice, no callback.
    AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    // The new row makes this refresh deliver, so the callback count stays at 1.
    EXPECT_TRUE(run(&Window));
    EXPECT_EQ(noChange, 1);
    // Releases the result and loads the second row. Without this, the steps below would find a
    // change, and the silent callback would prove nothing about a lost window, a cancel or a
    // failure.
    ModuleRefresh::CancelRefreshThreads(&todos);
    todos.LoadAll();
    ASSERT_EQ(todos.Count(), 2);
    // The window goes while the thread runs: the callback's turn finds it gone.
    {
        // A bare QObject is enough here, as the refresh finds no change and so posts no result.
        auto gone = std::make_unique<QObject>();
        ModuleRefresh::StartRefreshThread(todos, gone.get(), TDateTime(), TDateTime(), [&noChange] { ++noChange; });
        gone.reset();
        ASSERT_TRUE(vexatest::ProcessUntil(allGone));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(noChange, 1);
    const int afterGone = noChange;
    // Cancelled at once: no callback.
    {
        ModuleRefresh::StartRefreshThread(todos, &Window, TDateTime(), TDateTime(), [&noChange] { ++noChange; });
        ModuleRefresh::CancelRefreshThreads(&todos);
        ASSERT_TRUE(vexatest::ProcessUntil(allGone));
        QCoreApplication::processEvents();
    }
    // A failing connection: no callback.
    TDatabase closed;
    closed.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    SetMainDatabase(&closed);
    // The window is alive and nothing is cancelled, so the failed connection is the only reason
    // for the callback to stay out.
    EXPECT_FALSE(run(&Window));
    SetMainDatabase(Main.get());
    EXPECT_EQ(noChange, afterGone);
}

// The program's connection may be closed and freed (a database switch)
// while a refresh it started has not opened its own copy yet.
TEST_F(SyncThrDBTest, aThreadOpensItsConnectionFromWhatItReadWhenMadeThoughTheSourceIsGoneSince) {
    const qint64 a = AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    TToDoList todos(*Main);
    int delivered = 0;
    for (int round = 0; round < 3; ++round) {
        // A second connection to the same database file, made the main one just for the start of
        // the refresh.
        auto source = std::make_unique<TDatabase>();
        source->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*source).Open(DatabaseFile());
        SetMainDatabase(source.get());
        const int before = Window.Results;
        ModuleRefresh::StartRefreshThread(todos, &Window, TDateTime(), TDateTime());
        // Main is put back first, then the source is freed, with no wait after the start. The
        // thread may not have connected yet, so it must rely on settings copied when it was made
        // and never touch the source again.
        SetMainDatabase(Main.get());
        source.reset();
        EXPECT_TRUE(vexatest::ProcessUntil([&] {
            return Window.Results > before || ModuleRefresh::TSyncThread::LiveCount() == LiveBefore;
        }));
        TVexaItemList* items = nullptr;
        QStringList* deleted = nullptr;
        // Counts a round only if the row was really read, so a refresh that merely ended without a
        // crash is not enough.
        if (Window.Results > before && ModuleRefresh::GetRefreshResult(todos, items, deleted) &&
            SyncThrIDs(items).contains(a))
            ++delivered;
        ModuleRefresh::CancelRefreshThreads(&todos);
        // Also closes the connection parked by this round. Otherwise the next round could reuse it
        // and would not show that a thread can open its own.
        ModuleRefresh::StopRefreshThreads();
    }
    EXPECT_EQ(delivered, 3) << "each refresh read the list through its own connection";
}

TEST_F(SyncThrDBTest, comparingIsByIdIndexInSnapshotOrder) {
    TVexaItemInfoList snapshot, current;
    auto add = [](TVexaItemInfoList& list, qint64 id, double changed, double reminder) {
        auto info = std::make_unique<TVexaItemInfo>();
        info->idItem = id;
        info->LastChanged = TDateTime(changed);
        info->ReminderTime = TDateTime(reminder);
        list.Add(std::move(info));
    };
    // Ids out of numeric order, so that the expected 30 before 40 and 20 before 50 come from the
    // matching by id and not from equal positions in the two lists.
    add(snapshot, 30, 5, 0);
    add(snapshot, 10, 5, 0);
    add(snapshot, 20, 5, 1);
    add(snapshot, 40, 5, 0);
    // Same stamp, but a reminder of 1 has become NaN. NaN is neither less nor greater than 1, so a
    // test by order alone would miss this change, yet the id is expected among the changed.
    add(current, 20, 5, std::nan(""));
    // Its stamp went from 5 to 4, and an older stamp is no change, so id 10 appears in neither
    // list.
    add(current, 10, 4, 0);
    add(current, 50, 1, 0);
    QStringList deleted, changed;
    ModuleRefresh::CompareItemInfos(snapshot, current, true, deleted, changed);
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("30"), QStringLiteral("40")}));
    EXPECT_EQ(changed, (QStringList{QStringLiteral("20"), QStringLiteral("50")}));
    // Cleared so that the second comparison is judged on its own output. With reminders left out,
    // 20 counts as unchanged and only the new 50 remains.
    deleted.clear();
    changed.clear();
    ModuleRefresh::CompareItemInfos(snapshot, current, false, deleted, changed);
    EXPECT_EQ(changed, QStringList{QStringLiteral("50")});
}

// Every case checks that no connection was closed on this thread.
class SyncThrCloseTest : public SyncThrDBTest {
protected:
    void SetUp() override {
        SyncThrDBTest::SetUp();
        UIClosesBefore = ModuleRefresh::TSyncThread::ClosedOnUIThreadCount();
    }
    void TearDown() override {
        // Must come first: a close still held at the gate would keep the stop step waiting. The
        // hook is removed only after the stop, when no thread can be inside it any more, because
        // it uses this fixture's members.
        OpenGate();
        ModuleRefresh::StopRefreshThreads();
        ModuleRefresh::TSyncThread::SetCloseHookForTesting({});
        EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedOnUIThreadCount(), UIClosesBefore);
        SyncThrDBTest::TearDown();
    }
    // Holds every close on its closing thread until OpenGate. A close on
    // this thread is not held (it would hang the case): the teardown's
    // check reports it.
    void HoldCloses() {
        const QThread* ui = QThread::currentThread();
        // The hook runs on whichever thread closes a connection. It counts the arrival before it
        // waits, so Held tells how many closes have reached the gate, not how many are waiting
        // there now.
        ModuleRefresh::TSyncThread::SetCloseHookForTesting([this, ui] {
            if (QThread::currentThread() == ui) return;
            std::unique_lock<std::mutex> guard(GateLock);
            ++Held;
            GateChanged.notify_all();
            // The wait gives up the lock, so OpenGate and HeldCount can get in. It returns at once
            // if the gate is already open, and after 60 seconds at the latest if it never opens.
            GateChanged.wait_for(guard, std::chrono::seconds(60), [this] { return GateOpen; });
        });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> guard(GateLock);
        // Nothing shuts the gate again within a case: after this, later closes are still counted
        // but pass straight through.
        GateOpen = true;
        GateChanged.notify_all();
    }
    // Takes the lock because Held is written on the closing threads while the test polls it.
    int HeldCount() {
        std::lock_guard<std::mutex> guard(GateLock);
        return Held;
    }
    // Connections opened and neither parked nor closed: none while no
    // refresh thread lives.
    static int Unaccounted() {
        // Five opened, two closed and three parked give 0. A connection in use by a live thread,
        // or kept open with a result, counts as 1, so the sum is meaningful only once those
        // threads are gone.
        return ModuleRefresh::TSyncThread::OpenedCount() - ModuleRefresh::TSyncThread::ClosedCount() -
               ModuleRefresh::TSyncThread::IdleCount();
    }

    int UIClosesBefore = 0;
    std::mutex GateLock;
    std::condition_variable GateChanged;
    bool GateOpen = false;
    int Held = 0;
};

TEST_F(SyncThrCloseTest, aThreadWithoutAResultParksItsConnectionForTheNextRefresh) {
    AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    TContactList contacts(*Main, false, false);
    // Loaded, so that the refreshes below find nothing and end without a result.
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    const int opened = ModuleRefresh::TSyncThread::OpenedCount();
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(Refresh(contacts));
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 1);
    }
    // One connection served the three.
    EXPECT_EQ(ModuleRefresh::TSyncThread::OpenedCount(), opened + 1);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed);
    // Cancelled while running (or just after): each still ends and goes;
    // every connection opened is parked or closed, and the parked ones stay few.
    for (int round = 0; round < 5; ++round) {
        // Started without waiting, so several threads may run at once and each need its own
        // connection. How many are opened depends on timing; hence only the balance and the upper
        // limit are checked.
        ModuleRefresh::StartRefreshThread(contacts, &Window);
        ModuleRefresh::CancelRefreshThreads(&contacts);
    }
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(Window.Results, 0);
    EXPECT_EQ(Unaccounted(), 0);
    EXPECT_LE(ModuleRefresh::TSyncThread::IdleCount(), 3);
    ModuleRefresh::StopRefreshThreads();
    // The stop step empties the park as well, and what it removes counts as closed, so the balance
    // stays at 0.
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 0);
    EXPECT_EQ(Unaccounted(), 0);
}

TEST_F(SyncThrCloseTest, aReleasedResultParksItsConnectionAndTheNextRefreshReadsThroughIt) {
    const qint64 id = AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    TContactList contacts(*Main, false, false);
    ASSERT_TRUE(Refresh(contacts));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Get(0)->idItem(), id);
    // Until the release the merge may still read through the result's connection.
    EXPECT_TRUE(items->DB().Connected());
    EXPECT_NO_THROW(static_cast<TContactList*>(items)->LoadGroupNames());
    // Takes the first contact into the list, so that the refresh further down has only the later
    // one to report.
    contacts.LoadAll();

    const int opened = ModuleRefresh::TSyncThread::OpenedCount();
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    ModuleRefresh::CancelRefreshThreads(&contacts);
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 1);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed);

    // The parked connection sees what was stored after it was parked.
    const qint64 added = AddContact(0, QStringLiteral("2020-01-02 00:00:00"));
    ASSERT_TRUE(Refresh(contacts));
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    EXPECT_EQ(SyncThrIDs(items), QSet<qint64>{added});
    EXPECT_TRUE(deleted->isEmpty());
    // No new connection was opened, so the row was read through the parked one.
    EXPECT_EQ(ModuleRefresh::TSyncThread::OpenedCount(), opened);
    ModuleRefresh::CancelRefreshThreads(&contacts);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));

    // A refresh on another connection does not take it.
    TDatabase other;
    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    SetMainDatabase(&other);
    // This connection cannot be opened, so a result here would mean that the parked one had been
    // taken although it belongs to Main. It is still parked afterwards.
    EXPECT_FALSE(Refresh(contacts));
    SetMainDatabase(Main.get());
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 1);

    // The stop step closes it, off this thread, before it returns.
    HoldCloses();
    // Opened before the stop, as the stop waits for the close and nobody could open the gate in
    // the meantime. The hook serves only to count here, and it counts only closes on other
    // threads: a 1 shows the close happened off this one.
    OpenGate();
    ModuleRefresh::StopRefreshThreads();
    EXPECT_EQ(HeldCount(), 1);
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 0);
    // The whole case, three refreshes on Main's data included, closes a single connection.
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
}

TEST_F(SyncThrCloseTest, atMostThreeConnectionsStayParkedAndTheRestCloseOnTheirThreads) {
    AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    AddContact(1, QStringLiteral("2020-01-01 00:00:00"));
    AddToDo(QStringLiteral("2020-01-01 00:00:00"));
    AddNote();
    AddEvent(QStringLiteral("2020-01-01"));
    // None of the five lists is loaded and each has one matching row, so each refresh delivers and
    // its result keeps a connection open.
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    TToDoList todos(*Main);
    TNoteList notes(*Main);
    TTaskList events(*Main);
    // Five results held at once: five connections.
    const int opened = ModuleRefresh::TSyncThread::OpenedCount();
    ASSERT_TRUE(Refresh(contacts));
    ASSERT_TRUE(Refresh(addresses));
    ASSERT_TRUE(Refresh(todos));
    ASSERT_TRUE(Refresh(notes));
    ASSERT_TRUE(Refresh(events));
    EXPECT_EQ(ModuleRefresh::TSyncThread::OpenedCount(), opened + 5);
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    // Releases all five in a row without waiting. The lists have different types, so they go
    // through the loop as plain addresses, which is what the cancel call looks them up by.
    for (const void* list : {static_cast<const void*>(&contacts), static_cast<const void*>(&addresses),
                             static_cast<const void*>(&todos), static_cast<const void*>(&notes),
                             static_cast<const void*>(&events)})
        ModuleRefresh::CancelRefreshThreads(list);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    // Three of the five released connections find a place in the park, and the other two are
    // closed.
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 3);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 2);
}

TEST_F(SyncThrCloseTest, theStopStepReturnsWithEveryHeldAndReleasedConnectionClosed) {
    AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    AddContact(1, QStringLiteral("2020-01-01 00:00:00"));
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    ASSERT_TRUE(Refresh(contacts));
    ASSERT_TRUE(Refresh(addresses));
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    // One result released and closing, one still held for its window.
    ModuleRefresh::CancelRefreshThreads(&addresses);
    ModuleRefresh::StopRefreshThreads();
    // The released connection may have been parked already or still be in its thread when the stop
    // comes. Either way both are closed on return, and no events are handled before the check.
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 2);
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    EXPECT_FALSE(ModuleRefresh::RefreshThreadListExists());
    // Nothing freed twice once the events of the ended threads come in.
    QCoreApplication::processEvents();
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
}

TEST_F(SyncThrCloseTest, aResultWhoseWindowIsGoneIsLetGoButOneStartedWithoutAWindowWaitsToBeTaken) {
    AddContact(0, QStringLiteral("2020-01-01 00:00:00"));
    AddContact(1, QStringLiteral("2020-01-01 00:00:00"));
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    // Taken before the start, so the same balance afterwards means that the abandoned result gave
    // its connection back.
    const int unaccounted = Unaccounted();
    auto window = std::make_unique<SyncThrTestWindow>();
    ModuleRefresh::StartRefreshThread(contacts, window.get());
    // The window goes right after the start, so the notice has nobody to go to, whether the thread
    // has finished by then or not.
    window.reset();
    // Its notice finds no window: nothing would ever release the result.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(Unaccounted(), unaccounted);
    EXPECT_EQ(ModuleRefresh::TSyncThread::IdleCount(), 1);
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    // The contact row did produce a result, but it was released along with its thread, so there is
    // nothing left to take.
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));

    // Without a window the result is asked for: its notice (handled before
    // the later one of a second refresh) lets nothing go.
    ModuleRefresh::StartRefreshThread(contacts, nullptr);
    // No window will count a notice here, so the case asks for the result itself until it is
    // there.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::GetRefreshResult(contacts, items, deleted); }));
    // Handles events until a later notice has arrived, by which time the one without a window has
    // had its turn. The held result keeps the live count up, so this wait ends through the
    // addresses being delivered, which the collected row stored above ensures.
    ASSERT_TRUE(Refresh(addresses));
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    EXPECT_EQ(items->Count(), 1);
}

} // namespace
