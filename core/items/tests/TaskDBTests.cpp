// Events and their series on the program database: rows, stores, series
// writes and their exceptions, the occurrence rules, the deletes with the
// hand-over of a series, restores, the loads, and the text forms.
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemStoreSuite.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/SettingsItems.h"

namespace {

using vexatest::TaskDBTest;

// --- rows and stores -----------------------------------------------------------------------

TEST_F(TaskDBTest, anEventRoundTripsThroughItsRow) {
    auto list = Events();
    TTask* task = NewEvent(*list, QStringLiteral("Review"), Day);
    task->SetLocation(QStringLiteral("Room 4"));
    task->SetExclusive(true);
    task->SetPriority(2);
    task->SetGoogleMeeting(QStringLiteral("meet/abc"));
    task->SetidContact(NewItemID(itContact));
    task->SetidContField(7);
    task->SetIndex(5);
    task->Store(false);
    EXPECT_FALSE(task->Modified());
    EXPECT_EQ(Column(QStringLiteral("Calendar"), task->idItem()), Calendar);
    // The index is kept per user in a row of its own, apart from the event's row, so it is checked
    // in that view.
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select TaskIndex from TaskUserDataView where idTask=:P0"), task->idItem()),
              5);

    // A second list is filled from the database; the first would only show the values still held
    // by its own object.
    auto loaded = Events();
    loaded->Load(QString::number(task->idItem()));
    ASSERT_EQ(loaded->Count(), 1);
    TTask* back = loaded->Get(0);
    EXPECT_EQ(back->Subject(), QStringLiteral("Review"));
    EXPECT_EQ(back->Location(), QStringLiteral("Room 4"));
    EXPECT_TRUE(back->Exclusive());
    EXPECT_EQ(back->Priority(), 2);
    EXPECT_EQ(back->GoogleMeeting(), QStringLiteral("meet/abc"));
    EXPECT_EQ(back->idContact(), task->idContact());
    EXPECT_EQ(back->idContField(), 7);
    EXPECT_EQ(back->Index(), 5);
    EXPECT_EQ(back->GetPath(), QStringLiteral("Work"));
    EXPECT_FALSE(back->Modified());
    EXPECT_EQ(back->Repeating(), 0);
}

TEST_F(TaskDBTest, aLongDescriptionIsSplitAtACharacterAndReadsBackWhole) {
    // 1999 ASCII bytes and then two-byte characters: byte 2000 falls inside one.
    const QString text = QString(1999, u'a') + QString(250, QChar(0x00E9));
    ASSERT_EQ(text.toUtf8().size(), 2499);
    // The z brings the text to 2500 bytes. The first column takes 1999, as a cut at 2000 would
    // halve a two-byte character, and the second takes the other 501: 250 times 2 plus 1.
    const QString longer = text + u'z';
    auto list = Events();
    TTask* task = NewEvent(*list, QStringLiteral("Notes"), Day);
    task->SetTextHTML(longer);
    task->Store(false);
    const QByteArray head =
        DB->ReadFieldAsString(QStringLiteral("select Text from Tasks where idTask=:P0"), task->idItem())
            .toLatin1();
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Text, Text2 from Tasks where idTask=:P0"));
    q.Params()[0].SetAsInt64(task->idItem());
    q.ExecQuery();
    // Raw bytes are compared, because the limit is one of bytes and not of characters. Both values
    // are copied out before the query is closed.
    const QByteArray first = q.Fields(0).AsRawByteString();
    const QByteArray second = q.Fields(1).AsRawByteString();
    q.Close();
    EXPECT_EQ(first.size(), 1999);
    EXPECT_EQ(second.size(), 501);
    EXPECT_EQ(QString::fromUtf8(first + second), longer);
    (void)head;
    auto loaded = Events();
    loaded->Load(QString::number(task->idItem()));
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->Get(0)->TextHTML(), longer);
}

TEST_F(TaskDBTest, aNewEventTakesTheListsDefaultCalendarWithItsAccess) {
    // Made directly and not by Events(), so the test names no default calendar and the event has
    // to get one from the list.
    auto list = std::make_unique<TTaskList>(*DB);
    TTask* task = list->AddNew();
    task->SetTitle(QStringLiteral("where?"));
    task->Store(false);
    EXPECT_NE(task->idCalendar(), 0);
    EXPECT_EQ(Column(QStringLiteral("Calendar"), task->idItem()), task->idCalendar());
    // In a mixed list without a calendar it answers 0.
    TBaseTaskList mixed(*DB, itTask);
    TBaseTask* other = mixed.AddNew(itTask);
    ASSERT_NE(dynamic_cast<TTask*>(other), nullptr);
    EXPECT_EQ(other->idCalendar(), 0);
}

TEST_F(TaskDBTest, anAccountWithoutACalendarGetsOneAndAPrivateEventStaysPrivate) {
    Exec(QStringLiteral("delete from Calendars"));
    auto list = std::make_unique<TTaskList>(*DB);
    // With the table empty, asking for the default calendar creates one, as the count below shows.
    // Its access has all bits set.
    const qint32 created = list->DefaultidCalendar();
    EXPECT_NE(created, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Calendars where idCalendar=%1").arg(created)), 1);
    EXPECT_EQ(list->DefaultCalendarAccess(), quint64(-1));
    TTask* secret = list->AddNew();
    // The private status wins over the calendar: the calendar's access is open to all, yet the
    // event's row is stored with a read access of 0.
    secret->SetStatus(isPrivate);
    secret->Store(false);
    EXPECT_EQ(Column(QStringLiteral("ReadAccess"), secret->idItem()), 0);
    EXPECT_EQ(Column(QStringLiteral("Calendar"), secret->idItem()), created);
    // To-dos get a calendar of their own, not the one just made for events.
    EXPECT_NE(list->ToDosidCalendar(), 0);
    EXPECT_NE(list->ToDosidCalendar(), created);
}

TEST_F(TaskDBTest, theHintShowsTimeAndDetailsWithoutTags) {
    auto list = Events();
    TTask* task = NewEvent(*list, QStringLiteral("Review"), Day, 9);
    task->SetLocation(QStringLiteral("Room 4"));
    task->SetPriority(1);
    task->SetText(QStringLiteral("Bring the figures"));
    task->SetTags(QStringLiteral("work"));
    // The hint leaves the tags out, while the full text ends with them. "Today" appears because
    // Day is the current day of the test, and the hour 9 gives an event from 09:00 to 10:00.
    EXPECT_EQ(task->GetHintText(),
              QStringLiteral("Review\r\n\r\nToday, 09:00 - 10:00\r\n\r\nLocation: Room 4\r\n"
                             "Priority: Above normal\r\n\r\nBring the figures"));
    EXPECT_TRUE(task->GetFullText().endsWith(QStringLiteral("Bring the figures\r\nwork")))
        << task->GetFullText().toStdString();
}

TEST_F(TaskDBTest, aContactFieldsYearlyEventsLoadByBothIds) {
    auto list = Events();
    const qint64 contact = NewItemID(itContact);
    TTask* birthday = NewEvent(*list, QStringLiteral("Birthday"), Day);
    birthday->SetidContact(contact);
    birthday->SetidContField(12);
    birthday->Store(false);
    TTask* other = NewEvent(*list, QStringLiteral("Anniversary"), Day);
    // Same contact, other field: a load that looked at the contact alone would return both events.
    other->SetidContact(contact);
    other->SetidContField(13);
    other->Store(false);
    auto loaded = Events();
    loaded->LoadForContactField(contact, 12);
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->Get(0)->idItem(), birthday->idItem());
}

TEST_F(TaskDBTest, aPastedEventKeepsItsOwnIdAndATruncatedRecordChangesNothing) {
    auto list = Events();
    TTask* source = NewEvent(*list, QStringLiteral("Copied"), Day);
    source->SetExclusive(true);
    source->Store(false);
    TMemoryStream stream;
    source->StoreToStream(stream);
    TTask* pasted = list->AddNew();
    // The id given by AddNew is noted, because the stream comes from another event and loading it
    // must not bring that event's identity along.
    const qint64 own = pasted->idItem();
    // Writing leaves the position at the end of the stream, so it has to go back before the record
    // can be read.
    stream.SetPosition(0);
    pasted->LoadFromStream(stream);
    EXPECT_EQ(pasted->idItem(), own);
    EXPECT_EQ(pasted->Subject(), QStringLiteral("Copied"));
    EXPECT_TRUE(pasted->Exclusive());
    EXPECT_TRUE(pasted->Modified());

    TTask* victim = list->AddNew();
    victim->SetTitle(QStringLiteral("kept"));
    // Without its last 6 bytes the record breaks off while being read. The title and the exclusive
    // mark of the target must stay as they were, so a failed load leaves no half-filled event.
    TMemoryStream cut(stream.Data().left(stream.Size() - 6));
    EXPECT_THROW(victim->LoadFromStream(cut), EVexaError);
    EXPECT_EQ(victim->Subject(), QStringLiteral("kept"));
    EXPECT_FALSE(victim->Exclusive());
}

TEST_F(TaskDBTest, aFullCopyTakesTheChangedMarkAPlainCopyDoesNot) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    auto loaded = Events();
    loaded->LoadSerie(master->idItem());
    TTask* occurrence = loaded->Get(1);
    // Changing the title turns the mark of an occurrence from 1 (as the rule made it) to 2
    // (changed on its own).
    occurrence->SetTitle(QStringLiteral("changed"));
    ASSERT_EQ(occurrence->Repeating(), 2);
    TTask* full = loaded->AddNew();
    full->Assign(*occurrence, true);
    EXPECT_EQ(full->Repeating(), 2);
    TTask* plain = list->AddNew();
    // A plain copy takes the contents but not the place in the series, so it ends as a single
    // event with 0.
    plain->Assign(*occurrence, false);
    EXPECT_EQ(plain->Repeating(), 0);
    EXPECT_EQ(plain->Subject(), QStringLiteral("changed"));
}

// --- series --------------------------------------------------------------------------------

TEST_F(TaskDBTest, aSerieHasAMasterAndARowPerFurtherDate) {
    auto list = Events();
    TTask* master = NewSerie(*list, 5);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], master->idItem());
    // The master is its own parent. Queries on idParent therefore find it together with its
    // occurrences and have to exclude it where only the others are meant.
    EXPECT_EQ(Column(QStringLiteral("idParent"), master->idItem()), master->idItem());
    // Row i lies i days after the start at the same hour: row 0 is the master on Day at 10:00, row
    // 4 the fifth date. The master carries the mark 1 like the others.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Column(QStringLiteral("Repeating"), rows[i]), 1);
        EXPECT_DOUBLE_EQ(
            DB->ReadFieldAsDateTime(QStringLiteral("select StartTime from Tasks where idTask=:P0"), rows[i])
                .Value(),
            At(TDateTime(Day.Value() + double(i)), 10).Value());
    }
    // The rule is kept once, under the master's id, not once per occurrence.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(master->idItem())),
              1);
}

TEST_F(TaskDBTest, everyOccurrenceTakesTheMastersAttachedLinks) {
    auto list = Events();
    TTask* master = NewEvent(*list, QStringLiteral("Linked"), Day);
    master->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/12345"));
    master->Store(false);
    auto loaded = Events();
    loaded->Load(QString::number(master->idItem()));
    // The rule is taken from a freshly loaded master, whose attached link has to come from the
    // database when the occurrences are written. Three dates then give three link rows: the
    // master's own and one for each of the two others.
    TTaskRepeatInfo& rule = loaded->Get(0)->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetOccurCount(3);
    rule.Store(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Links where NonText=1 and Link='/contacts/12345'")),
              3);
}

TEST_F(TaskDBTest, aSerieStoredAgainKeepsItsChangedOccurrence) {
    auto list = Events();
    TTask* master = NewSerie(*list, 5);
    auto loaded = Events();
    loaded->LoadSerie(master->idItem());
    TTask* third = loaded->Get(2);
    third->SetTitle(QStringLiteral("moved to the big room"));
    third->Store(false);
    EXPECT_EQ(Column(QStringLiteral("Repeating"), third->idItem()), 2);
    // The rule has four dates after the master's, and all four are written afresh. The changed row
    // is not among those replaced, so its date now has two rows.
    master->RepeatInfo().Store(false);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    EXPECT_EQ(rows.size(), 6u); // four fresh rows, the master and the changed one
    EXPECT_EQ(Text(QStringLiteral("Title"), third->idItem()), QStringLiteral("moved to the big room"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and Repeating=2")
                        .arg(master->idItem())),
              1);
}

TEST_F(TaskDBTest, changingAnOccurrenceMarksItAndStampsTheMaster) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    // An old stamp is put in the row, so that a new one can be told apart without knowing the
    // exact time.
    Exec(QStringLiteral("update Tasks set LastChanged='1.1.2001' where idTask=%1").arg(master->idItem()));
    // Master not loaded: its row is stamped.
    auto occurrences = Events();
    occurrences->LoadSerie(master->idItem());
    // Taking the master out of the list forces the other way: a change can no longer find its
    // object and has to stamp the row in the database.
    occurrences->Extract(occurrences->FindItem(master->idItem()));
    TTask* second = occurrences->Get(0);
    second->SetTitle(QStringLiteral("Stand-up")); // the stored title: nothing
    EXPECT_FALSE(second->Modified());
    EXPECT_EQ(second->Repeating(), 1);
    second->SetTitle(QStringLiteral("Stand-up\t")); // a blank after all: the subject stays, the mark is set
    EXPECT_EQ(second->Subject(), QStringLiteral("Stand-up "));
    second->SetTitle(QStringLiteral("Retro"));
    EXPECT_EQ(second->Repeating(), 2);
    second->Store(false);
    EXPECT_EQ(Column(QStringLiteral("Repeating"), second->idItem()), 2);
    EXPECT_GT(DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=:P0"),
                                      master->idItem())
                  .Value(),
              TDateTime::EncodeDate(2001, 1, 2).Value());
    // Master loaded: the object is stamped.
    auto whole = Events();
    whole->LoadSerie(master->idItem());
    TTask* loadedMaster = static_cast<TTask*>(whole->FindItem(master->idItem()));
    TTask* third = whole->Get(2);
    // Were this the master itself, the check of its stamp below would prove nothing about
    // occurrences.
    ASSERT_NE(third->idItem(), master->idItem());
    loadedMaster->SetLastChanged(TDateTime::EncodeDate(2001, 1, 1));
    // The flag is cleared so that the last check shows the stamp setting it again. No store is
    // involved here: the loaded master changes as soon as the occurrence does.
    loadedMaster->SetModified(false);
    third->SetLocation(QStringLiteral("Hall"));
    EXPECT_EQ(third->Repeating(), 2);
    EXPECT_DOUBLE_EQ(loadedMaster->LastChanged().Value(), Now.Value());
    EXPECT_TRUE(loadedMaster->Modified());
}

TEST_F(TaskDBTest, exceptionsDescribeChangedAndDeletedOccurrences) {
    auto list = Events();
    TTask* master = NewEvent(*list, QStringLiteral("Import"), Day);
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetOccurCount(5);
    // Returns the position of the exception for the third date. Its task is a separate event that
    // is altered here before anything is written.
    const qsizetype changed = rule.AddChangingException(TDateTime(Day.Value() + 2));
    TTask* replacement = rule.GetExceptions().Task(changed);
    replacement->SetTitle(QStringLiteral("Import, late"));
    replacement->SetStartTime(At(TDateTime(Day.Value() + 2), 15));
    // A key without a task stands for a deleted occurrence: the date belongs to the rule but gets
    // no row.
    rule.GetExceptions().Add(TTaskExceptions::KeyOf(TDateTime(Day.Value() + 3)), nullptr);
    TWriteTransaction tr(*DB);
    // The rows are written inside the transaction opened above, and the commit after it makes them
    // visible to the reads that follow.
    rule.StoreFromExceptions(true);
    tr.Commit();
    const std::vector<qint64> rows = SerieRows(master->idItem());
    ASSERT_EQ(rows.size(), 4u); // master, day 1, the changed day 2, day 4
    EXPECT_EQ(Text(QStringLiteral("Title"), rows[2]), QStringLiteral("Import, late"));
    EXPECT_EQ(Column(QStringLiteral("Repeating"), rows[2]), 2);

    auto other = Events();
    other->Load(QString::number(master->idItem()));
    TTaskRepeatInfo& exported = other->Get(0)->RepeatInfo();
    // The way back: the dates of the rule are compared with the stored rows. 12 May has a changed
    // row and gives an exception with a task; 13 May has no row and gives one without. The
    // unchanged dates give none.
    exported.LoadToExceptions();
    TTaskExceptions& exceptions = exported.GetExceptions();
    ASSERT_EQ(exceptions.Count(), 2);
    EXPECT_EQ(exceptions.Key(0), QStringLiteral("20240512"));
    ASSERT_NE(exceptions.Task(0), nullptr);
    EXPECT_EQ(exceptions.Task(0)->Subject(), QStringLiteral("Import, late"));
    EXPECT_EQ(exceptions.Key(1), QStringLiteral("20240513"));
    EXPECT_EQ(exceptions.Task(1), nullptr);
}

TEST_F(TaskDBTest, theRuleDeleteKeepsChangedOccurrences) {
    auto list = Events();
    TTask* master = NewSerie(*list, 4);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    // The mark is set by SQL behind the loaded master, so the delete has to go by the rows and not
    // by what the object knows.
    Exec(QStringLiteral("update Tasks set Repeating=2 where idTask=%1").arg(rows[1]));
    // Removes the rule and the unchanged occurrences. The master's row stays, and so does rows[1],
    // still pointing to it as its parent.
    master->RepeatInfo().Delete(false);
    EXPECT_TRUE(master->RepeatInfo().StartDate().IsEmpty());
    EXPECT_EQ(SerieRows(master->idItem()), (std::vector<qint64>{master->idItem(), rows[1]}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(master->idItem())),
              0);
}

// --- deletes -------------------------------------------------------------------------------

class TaskDeleteTest : public TaskDBTest {
protected:
    // A serie of five stored; the list holds its rows when Load.
    void MakeSerie(bool load) {
        // Two lists on purpose: Holder owns the object behind Master and has to stay alive as long
        // as that pointer is used, while the deletes work on the events of Loaded.
        Holder = Events();
        Master = NewSerie(*Holder, 5);
        Rows = SerieRows(Master->idItem());
        Loaded = Events();
        if (load) Loaded->LoadSerie(Master->idItem());
    }
    // Looks the event up by its id, since deletes shift the positions in the list. It needs
    // MakeSerie(true), or an own load of that row.
    TTask* Row(int i) { return static_cast<TTask*>(Loaded->FindItem(Rows[size_t(i)])); }
    // After a hand-over the second row is the master: it is its own parent, the later rows point
    // to it, and the rule has moved to its id. The old master lies in the trash and points to the
    // new one as well.
    void ExpectHandedOver() {
        const qint64 next = Rows[1];
        for (size_t i = 1; i < Rows.size(); ++i) {
            EXPECT_EQ(Column(QStringLiteral("idParent"), Rows[i]), next) << i;
            EXPECT_EQ(Column(QStringLiteral("Status"), Rows[i]), 0) << i;
        }
        EXPECT_EQ(Column(QStringLiteral("idParent"), Rows[0]), next);
        EXPECT_EQ(Column(QStringLiteral("Status"), Rows[0]), 1);
        EXPECT_EQ(Text(QStringLiteral("Path"), Rows[0]), QStringLiteral("Work"));
        // Count returns the first number of whatever query it is given, so here it reads the
        // rule's id. The next line makes sure that there is just one rule.
        EXPECT_EQ(Count(QStringLiteral("select idTask from RepeatInfo")), next);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo")), 1);
    }
    std::unique_ptr<TTaskList> Holder;
    std::unique_ptr<TTaskList> Loaded;
    TTask* Master = nullptr;
    std::vector<qint64> Rows;
};

TEST_F(TaskDeleteTest, theMasterDeletedAloneHandsTheSerieToItsNextOccurrence) {
    MakeSerie(true);
    // The third argument asks for the trash, the fourth tells whether the caller already has a
    // write transaction open; here the delete manages its own.
    DeleteTaskEx(Row(0), tdmThis, true, false);
    ExpectHandedOver();
}

TEST_F(TaskDeleteTest, theHandOverRunsInsideAnAICallWithoutTouchingItsTransaction) {
    MakeSerie(true);
    TWriteTransaction tr(*DB);
    DB->AIBeginCall();
    DeleteTaskEx(Row(0), tdmThis, true, true);
    // The caller's transaction has to be open still: the delete may write in it but leaves the
    // commit to the caller, even between the two AI calls.
    EXPECT_TRUE(DB->InTransaction(1));
    DB->AIEndCall();
    tr.Commit();
    ExpectHandedOver();
}

TEST_F(TaskDeleteTest, aCallersRollbackUndoesTheHandOverAndWhatCameBefore) {
    MakeSerie(true);
    TWriteTransaction tr(*DB);
    // The caller's own change before the delete, and the occurrence it
    // trashed itself: the look-up sees both.
    DB->ExecWriteSQL(1, QStringLiteral("update TaskEditView set Status=1 where idTask=:P0"), Rows[1], true);
    DeleteTaskEx(Row(0), tdmThis, true, true);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from Tasks where idTask=:P0"), Rows[0]),
              Master->idItem()); // the read transaction sees nothing yet
    tr.Rollback();
    // All five rows are checked, so the rollback must also have undone the caller's own trashing
    // of Rows[1], not just the hand-over.
    for (const qint64 row : Rows) {
        EXPECT_EQ(Column(QStringLiteral("idParent"), row), Master->idItem());
        EXPECT_EQ(Column(QStringLiteral("Status"), row), 0);
    }
    EXPECT_EQ(Count(QStringLiteral("select idTask from RepeatInfo")), Master->idItem());

    // Committed, the occurrence trashed first is passed over: the third takes the serie.
    TWriteTransaction committed(*DB);
    DB->ExecWriteSQL(1, QStringLiteral("update TaskEditView set Status=1 where idTask=:P0"), Rows[1], true);
    DeleteTaskEx(Row(0), tdmThis, true, true);
    committed.Commit();
    // Rows[1] is trashed already, so the next live row, Rows[2], becomes the parent of those after
    // it and takes the rule.
    EXPECT_EQ(Column(QStringLiteral("idParent"), Rows[4]), Rows[2]);
    EXPECT_EQ(Count(QStringLiteral("select idTask from RepeatInfo")), Rows[2]);
}

TEST_F(TaskDeleteTest, aMasterWithoutOccurrencesGoesAlone) {
    MakeSerie(false);
    // The second condition spares the master, which is its own parent. The series is left with a
    // rule but no other row.
    Exec(QStringLiteral("delete from Tasks where idParent=%1 and idTask<>idParent").arg(Master->idItem()));
    Loaded->Load(QString::number(Master->idItem()));
    // Without the trash the row itself is removed. The count includes trashed rows, so 0 shows
    // that it did not merely change its status.
    DeleteTaskEx(Loaded->Get(0), tdmThis, false, false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), 0);
}

TEST_F(TaskDeleteTest, modeOneCutsTheSerieFromAnOccurrenceAndStampsTheMaster) {
    MakeSerie(true);
    Exec(QStringLiteral("update Tasks set LastChanged='1.1.2001' where idTask=%1").arg(Master->idItem()));
    std::vector<qint64> cancelled, deleted;
    // The two events are recorded apart: cancelling is announced once, for the occurrence that was
    // picked, and deleting for every row that goes, from the last back to the picked one.
    const TListenerHandle cancelHook1 = Loaded->OnCancel.Connect([&](TVexaItem& item) { cancelled.push_back(item.idItem()); });
    const TListenerHandle deleteHook2 = Loaded->OnDelete.Connect([&](TVexaItem& item) { deleted.push_back(item.idItem()); });
    DeleteTaskEx(Row(2), tdmFollowing, true, false);
    EXPECT_EQ(cancelled, (std::vector<qint64>{Rows[2]}));
    EXPECT_EQ(deleted, (std::vector<qint64>{Rows[4], Rows[3], Rows[2]}));
    // SerieRows lists live rows only, so the three cut ones are missing here although they still
    // exist in the trash.
    EXPECT_EQ(SerieRows(Master->idItem()), (std::vector<qint64>{Rows[0], Rows[1]}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Status=1")), 3);
    EXPECT_GT(
        DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=:P0"), Rows[0])
            .Value(),
        TDateTime::EncodeDate(2001, 1, 2).Value());
    // The rule itself is kept: the cut is of rows only.
    EXPECT_EQ(Count(QStringLiteral("select OccurCount from RepeatInfo")), 5);
}

TEST_F(TaskDeleteTest, modeTwoWithTheTrashOffRemovesEveryRow) {
    // Switched off before the lists are made. The delete below still asks for the trash, and the
    // setting overrules that: the rows are removed for good.
    Settings::Trash::Enabled = false;
    MakeSerie(true);
    std::vector<qint64> deleted;
    const TListenerHandle deleteHook3 = Loaded->OnDelete.Connect([&](TVexaItem& item) { deleted.push_back(item.idItem()); });
    DeleteTaskEx(Row(3), tdmSerie, true, false);
    // The fourth occurrence was picked, but the whole series goes by way of its master, so one
    // event is announced for five rows.
    EXPECT_EQ(deleted, (std::vector<qint64>{Rows[0]}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo")), 0);
}

TEST_F(TaskDeleteTest, aSingleEventNeverTouchesOtherRows) {
    MakeSerie(false);
    TTask* single = NewEvent(*Holder, QStringLiteral("alone"), Day);
    single->Store(false);
    // Each row gets an old stamp, so a write that stamps a row of the series would show in the
    // count.
    Exec(QStringLiteral("update Tasks set LastChanged='1.1.2001'"));
    DeleteTask(single, true, false, false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where LastChanged>'1.1.2001'")), 0);
    EXPECT_EQ(SerieRows(Master->idItem()).size(), 5u);
}

TEST_F(TaskDeleteTest, deleteTasksOfAWholeSerieLeavesNoLiveRowAndHandsNothingOver) {
    MakeSerie(false);
    QStringList ids;
    for (const qint64 row : Rows)
        ids << QString::number(row);
    // The master and its occurrences are in the same list, so no occurrence is left to take over.
    // Parents and rule stay with the old master, and the restore further down relies on that.
    DeleteTasks(*DB, ids.join(u','), true);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Status=0")), 0);
    for (const qint64 row : Rows)
        EXPECT_EQ(Column(QStringLiteral("idParent"), row), Master->idItem());
    EXPECT_EQ(Count(QStringLiteral("select idTask from RepeatInfo")), Master->idItem());

    // Restored: the master brings its serie back, into a created default
    // calendar when its own is gone.
    Exec(QStringLiteral("delete from Calendars"));
    // One id is enough: the four other rows are found through the parent they kept.
    RestoreTasks(*DB, QString::number(Master->idItem()), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Status=0")), 5);
    // The table was emptied just before, so the highest id is that of the calendar the restore
    // created.
    const qint64 created = Count(QStringLiteral("select max(idCalendar) from Calendars"));
    EXPECT_NE(created, -1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(created)), 5);
}

TEST_F(TaskDeleteTest, listDeletesSkipUnknownIdsAndFreeTheEvents) {
    MakeSerie(true);
    // "abc" is no number and is passed over, while the ids on both sides of it are still handled.
    // The list drops both events along with their rows.
    Loaded->DeleteItems(QStringLiteral("%1,abc,%2").arg(Rows[3]).arg(Rows[4]), true, false);
    EXPECT_EQ(Loaded->Count(), 3);
    EXPECT_EQ(SerieRows(Master->idItem()).size(), 3u);
    // Unlike DeleteItems, this works on the database alone: the list keeps its three events while
    // the live rows fall to two.
    Loaded->DeleteTasks(QString::number(Rows[1]), true);
    EXPECT_EQ(Loaded->Count(), 3);
    EXPECT_EQ(SerieRows(Master->idItem()).size(), 2u);
}

// --- loads ---------------------------------------------------------------------------------

TEST_F(TaskDBTest, loadRepeatingFindsTheMastersAndCanDropTheOccurrences) {
    auto list = Events();
    TTask* master = NewSerie(*list, 5);
    TTask* single = NewEvent(*list, QStringLiteral("single"), TDateTime(Day.Value() + 2), 15);
    single->Store(false);
    auto period = Events();
    // The series has rows on five days at 10:00. Those of Day+1, Day+2 and Day+3 lie in the
    // period; the one of Day+4 starts ten hours after its end, and the master of Day before its
    // beginning.
    period->LoadTimeInterval(TDateTime(Day.Value() + 1), TDateTime(Day.Value() + 4), ItemTypeSetOf(itTask));
    ASSERT_EQ(period->Count(), 4); // three occurrences and the single event
    // The argument true drops the occurrences and fetches their master, although it lies outside
    // the period. The single event is no part of a series and stays.
    period->LoadRepeating(true);
    ASSERT_EQ(period->Count(), 2);
    EXPECT_NE(period->FindItem(single->idItem()), nullptr);
    EXPECT_NE(period->FindItem(master->idItem()), nullptr);
}

TEST_F(TaskDBTest, aPeriodWithSixteenHundredSeriesLoadsEveryMaster) {
    // Large enough that a lookup which took only a first portion of the ids would leave masters
    // out.
    constexpr int series = 1600;
    std::vector<qint64> masters;
    TWriteTransaction tr(*DB);
    // One prepared statement serves all 3200 rows within one transaction; preparing and committing
    // for each row would make the test slow.
    TSQL& insert = *DB->PrepareWriteSQL(
        1, QStringLiteral(
               "insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,StartTime,"
               "EndTime,Status,Repeating,Created,LastChanged) values (:P0,:P1,:P2,-1,-1,'s',:P3,:P4,0,1,"
               "current_timestamp,current_timestamp)"));
    for (int i = 0; i < series; ++i) {
        const qint64 master = NewItemID(itTask);
        masters.push_back(master);
        for (int row = 0; row < 2; ++row) {
            // Row 0, the master, falls on Day-10 and row 1 on Day+1 (-10 + 11). The period loaded
            // below thus holds just the second row of each series.
            const TDateTime day(Day.Value() - 10 + row * 11);
            insert.Params()[0].SetAsInt64(row == 0 ? master : NewItemID(itTask));
            insert.Params()[1].SetAsInt64(master);
            insert.Params()[2].SetAsInteger(Calendar);
            insert.Params()[3].SetAsDateTime(At(day, 10));
            insert.Params()[4].SetAsDateTime(At(day, 11));
            insert.ExecQuery();
        }
    }
    tr.Commit();
    auto period = Events();
    period->LoadTimeInterval(Day, TDateTime(Day.Value() + 3), ItemTypeSetOf(itTask));
    ASSERT_EQ(period->Count(), series);
    // With false the occurrences are kept and the masters join them: 1600 and 1600.
    period->LoadRepeating(false);
    EXPECT_EQ(period->Count(), 2 * series);
    for (const qint64 master : masters)
        ASSERT_NE(period->FindItem(master), nullptr);

    QStringList ids;
    for (const qint64 master : masters)
        ids << QString::number(master);
    // The answer includes the masters themselves, as each is its own parent.
    EXPECT_EQ(GetSerieChildIDs(*DB, ids.join(u','), true).split(u',').size(), 2 * series);
}

TEST_F(TaskDBTest, serieChildIdsListUnchangedRowsAndDropWhatIsNoNumber) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    Exec(QStringLiteral("update Tasks set Repeating=2 where idTask=%1").arg(rows[2]));
    // The ids come in no promised order, so both sides are sorted as text before they are
    // compared.
    const auto sorted = [](const QString& ids) {
        QStringList parts = ids.split(u',', Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    };
    QStringList unchanged{QString::number(rows[0]), QString::number(rows[1])};
    unchanged.sort();
    // With false the changed third row is left out; the master counts among the unchanged ones.
    // With true, as below, all three come back.
    EXPECT_EQ(sorted(GetSerieChildIDs(*DB, QString::number(master->idItem()), false)), unchanged);
    // The text is split at its commas and a part that is no number is dropped. "0) or (1=1"
    // therefore never becomes part of the SQL, and the master's id alone decides the three rows.
    EXPECT_EQ(
        sorted(GetSerieChildIDs(*DB, QStringLiteral("0) or (1=1, %1").arg(master->idItem()), true)).size(),
        3);
    // With no usable id left the answer is empty, not an error and not every row.
    EXPECT_EQ(GetSerieChildIDs(*DB, QString(), true), QString());
    EXPECT_EQ(GetSerieChildIDs(*DB, QStringLiteral("1=1"), true), QString());
}

TEST_F(TaskDBTest, accountAndCalendarLoadsBindTheirIds) {
    auto list = Events();
    TTask* busy = NewEvent(*list, QStringLiteral("busy"), Day);
    busy->SetExclusive(true);
    busy->Store(false);
    NewEvent(*list, QStringLiteral("free"), Day, 14)->Store(false);
    auto loaded = Events();
    loaded->LoadCalendar(Calendar);
    EXPECT_EQ(loaded->Count(), 2);
    // This load replaces the contents of the list: after the two events of the calendar just the
    // exclusive one remains.
    loaded->LoadExclusive(Calendar);
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->Get(0)->idItem(), busy->idItem());
    // The period ends at 12:00, so the event at 14:00 is outside it. Two zero dates, as in the
    // next load, mean no limit at all.
    loaded->LoadAccount(1, Day, At(Day, 12));
    EXPECT_EQ(loaded->Count(), 1);
    loaded->LoadAccount(1, TDateTime(0), TDateTime(0));
    EXPECT_EQ(loaded->Count(), 2);
    // The second account has no events here, so a load that ignored the account would show.
    loaded->LoadAccount(2, TDateTime(0), TDateTime(0));
    EXPECT_EQ(loaded->Count(), 0);
}

TEST_F(TaskDBTest, loadsOrderTheirRowsByStartThenEndAndAnAppendSortsOnlyWhatItAdds) {
    struct TRow {
        const char* Title;
        double Start;
        double End;
    };
    // Stored in this order; before 1899 a value counts its time back from
    // its day, the database forward: 06:00 on 29 December 1899 is -1.25.
    const double day = Day.Value();
    // The two mornings start together, so their ends decide: 10:00 before 11:00. In 1899 the
    // morning is -1.25 and the evening -1.75. Sorted as plain numbers the evening would come
    // first, and an end one hour later is the smaller number.
    const TRow rows[] = {
        {"afternoon", day + 14 / 24.0, day + 15 / 24.0}, {"long morning", day + 9 / 24.0, day + 11 / 24.0},
        {"short morning", day + 9 / 24.0, day + 10 / 24.0}, {"evening of 1899", -1.75, -1.75 - 1 / 24.0},
        {"morning of 1899", -1.25, -1.25 - 1 / 24.0},
    };
    auto list = Events();
    for (const TRow& row : rows) {
        TTask* task = NewEvent(*list, QString::fromLatin1(row.Title), Day);
        task->SetStartTime(TDateTime(row.Start));
        task->SetEndTime(TDateTime(row.End));
        task->Store(false);
    }
    const auto titles = [](const TTaskList& l) {
        QStringList t;
        for (qsizetype i = 0; i < l.Count(); ++i) t << l.Get(i)->Subject();
        return t;
    };
    const QStringList ordered{QStringLiteral("morning of 1899"), QStringLiteral("evening of 1899"),
                              QStringLiteral("short morning"), QStringLiteral("long morning"),
                              QStringLiteral("afternoon")};
    auto loaded = Events();
    loaded->LoadCalendar(Calendar);
    EXPECT_EQ(titles(*loaded), ordered);
    loaded->LoadAccount(1, TDateTime(0), TDateTime(0));
    EXPECT_EQ(titles(*loaded), ordered);

    // An append behind rows held in no order: the held rows stay as they
    // are, the series' rows follow in their times' order although the
    // first occurrence moved behind the others.
    TTask* master = NewSerie(*list, 3, QStringLiteral("Stand-up"));
    const std::vector<qint64> serie = SerieRows(master->idItem());
    ASSERT_EQ(serie.size(), 3U);
    // The first occurrence moves from Day to Day+3, behind those of Day+1 and Day+2. In time order
    // the series is then second, third, first.
    Exec(QStringLiteral("update Tasks set StartTime=StartTime+3, EndTime=EndTime+3 where idTask=%1")
             .arg(serie[0]));
    auto appended = Events();
    // The afternoon stands ahead of the morning of 1899, so a sort of the whole list after the
    // append would change this order and fail the check.
    appended->Load(QStringLiteral("%1,%2").arg(list->Get(0)->idItem()).arg(list->Get(4)->idItem()));
    appended->LoadSerie(master->idItem());
    std::vector<qint64> ids;
    for (qsizetype i = 0; i < appended->Count(); ++i) ids.push_back(appended->Get(i)->idItem());
    EXPECT_EQ(ids, (std::vector<qint64>{list->Get(0)->idItem(), list->Get(4)->idItem(), serie[1], serie[2],
                                         serie[0]}));
}

// --- texts and left operations -------------------------------------------------------------

TEST_F(TaskDBTest, theFullTextDescribesTheSerieAndNoRuleForAnOrphan) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    // Written by another program: a change of the master's own marks it changed.
    Exec(QStringLiteral("update Tasks set Location='Hall' where idTask=%1").arg(master->idItem()));
    const QString text = GetItemFullText(*DB, master->idItem(), -1, 0, false);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Stand-up\r\n\r\nStart: 10.05.2024 10:00\r\nEnd: 10.05.2024 11:00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Location: Hall"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Every 1 day(s)"))) << text.toStdString();
    const std::vector<qint64> rows = SerieRows(master->idItem());
    // An occurrence has no rule of its own; the line comes from the rule of its master.
    EXPECT_TRUE(GetItemFullText(*DB, rows[1], -1, 0, false).contains(QStringLiteral("Every 1 day(s)")));
    // The master row gone: an ordinary row, no rule line.
    Exec(QStringLiteral("delete from Tasks where idTask=%1").arg(master->idItem()));
    EXPECT_FALSE(GetItemFullText(*DB, rows[1], -1, 0, false).contains(QStringLiteral("Every")));
}

TEST_F(TaskDBTest, aNewIndexFollowsTheOverlappingEvents) {
    auto list = Events();
    TTask* first = NewEvent(*list, QStringLiteral("first"), Day);
    EXPECT_EQ(first->GetNewIndex(), 0);
    first->SetIndex(4);
    first->Store(false);
    TTask* second = NewEvent(*list, QStringLiteral("second"), Day);
    // The first event overlaps and has the index 4, so the next free one is 5. An event without an
    // overlap, such as the one at 15:00, starts at 0 again.
    EXPECT_EQ(second->GetNewIndex(), 5);
    TTask* later = NewEvent(*list, QStringLiteral("later"), Day, 15);
    EXPECT_EQ(later->GetNewIndex(), 0);
}

TEST_F(TaskDBTest, deletingACategorysItemsTrashesItsWritableEventsAndToDos) {
    Exec(QStringLiteral(
        "insert into Categories (idCategory, Name, Color, LastChanged) values (500, 'Sport', 0, "
        "current_timestamp)"));
    auto list = Events();
    TTask* match = NewEvent(*list, QStringLiteral("match"), Day);
    match->Store(false);
    TTask* frozen = NewEvent(*list, QStringLiteral("frozen"), Day);
    frozen->Store(false);
    TTask* other = NewEvent(*list, QStringLiteral("other"), Day);
    other->Store(false);
    // The category is set by SQL after the stores, so the delete has to find the events by their
    // rows. One of the two is then closed to writing.
    Exec(QStringLiteral("update Tasks set Category=500 where idTask in (%1,%2)")
             .arg(match->idItem())
             .arg(frozen->idItem()));
    Exec(QStringLiteral("update Tasks set WriteAccess=0 where idTask=%1").arg(frozen->idItem()));
    TToDoList toDos(*DB);
    TToDo* chore = toDos.AddNew();
    chore->SetTitle(QStringLiteral("chore"));
    chore->Store(false);
    TToDo* spare = toDos.AddNew();
    spare->SetTitle(QStringLiteral("spare"));
    spare->Store(false);
    Exec(QStringLiteral("update ToDos set Category=500 where idToDo=%1").arg(chore->idItem()));
    // The event that may not be written is passed over without failing the call, and the items
    // outside the category keep their status.
    DeleteCategoryItems(*DB, 500, true);
    EXPECT_EQ(Column(QStringLiteral("Status"), match->idItem()), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), frozen->idItem()), 0);
    EXPECT_EQ(Column(QStringLiteral("Status"), other->idItem()), 0);
    const QString toDoStatus = QStringLiteral("select Status from ToDos where idToDo=:P0");
    EXPECT_EQ(DB->ReadFieldAsInteger(toDoStatus, chore->idItem()), 1) << "the category's to-do goes too";
    EXPECT_EQ(DB->ReadFieldAsInteger(toDoStatus, spare->idItem()), 0);
}

TEST_F(TaskDBTest, renamingAnAnchorRewritesTheLinkTextsOfEvents) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = NewItemID(itNoteTab);
    Exec(QStringLiteral(
             "insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, STATUS) "
             "values (%1, %2, -1, -1, 'Chapter', 0)")
             .arg(page)
             .arg(note));
    TAnchorList anchors(*DB, page);
    TAnchor* anchor = anchors.AddNew();
    anchor->SetName(QStringLiteral("Intro"));
    // The link is taken before the anchor gets its new name and is expected unchanged afterwards:
    // it leads to the anchor whatever the name is.
    const QString link = anchor->GetLink();
    auto list = Events();
    TTask* task = NewEvent(*list, QStringLiteral("Reading"), Day);
    task->SetTextHTML(QStringLiteral("See <a href=\"%1\">Intro</a> first").arg(link));
    task->Store(false);
    anchor->SetName(QStringLiteral("Start"));
    // Gets the old name, because the anchor itself knows only the new one by now. Link texts that
    // read "Intro" become "Start", while the address and the text around the link stay.
    anchor->CheckLinks(QStringLiteral("Intro"));
    auto loaded = Events();
    loaded->Load(QString::number(task->idItem()));
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->Get(0)->TextHTML(), QStringLiteral("See <a href=\"%1\">Start</a> first").arg(link));
}

// --- the store contract --------------------------------------------------------------------

struct TaskTraits {
    using TList = TTaskList;
    // Shared by Prepare and MakeList: Prepare has to run first, or the lists get 0 as their
    // default calendar.
    static inline qint32 CalendarID = 0;
    static void Prepare(TDB& db) {
        CalendarID = qint32(NewItemID(itCalendar));
        // The calendar is open to all for reading and writing, so the events of the suite are not
        // held back by access rights.
        db.ExecWriteSQL(
            1,
            QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                           "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, "
                           "current_timestamp, 'Suite', 0, 0)")
                .arg(CalendarID),
            false);
    }
    // The caller's choice about the trash goes to the list's constructor, and the calendar made by
    // Prepare becomes the default for new events.
    static std::unique_ptr<TList> MakeList(TDB& db, bool Trash) {
        auto list = std::make_unique<TTaskList>(db, Trash);
        list->SetDefaultidCalendar(CalendarID);
        return list;
    }
    static TVexaItem* NewItem(TList& list) { return list.AddNew(); }
    // The title belongs to the event's own row, which all users share; StoredText reads the same
    // column back.
    static void ChangeShared(TVexaItem& item, const QString& text) {
        static_cast<TTask&>(item).SetTitle(text);
    }
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Title from Tasks where idTask=:P0"), id);
    }
    // The index belongs to the user's row. Adding 1 makes it a real change whatever the value was,
    // as setting the same value might count as none.
    static void ChangeUserData(TVexaItem& item) { item.SetIndex(item.Index() + 1); }
    // Counts the user's rows and does not read them, so the suite can tell a missing row from one
    // that holds zeros.
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from TaskUserDataView where idTask=:P0"),
                                     id);
    }
    static constexpr bool HasTrash = true;
};

} // namespace

namespace vexatest {
// googletest builds names from those the suite defined, so this has to stand in the suite's own
// namespace. The traits are reachable from here because their unnamed namespace belongs to the
// same source file.
INSTANTIATE_TYPED_TEST_SUITE_P(Events, ItemStoreSuite, ::testing::Types<TaskTraits>);
} // namespace vexatest
