// To-dos, to-do lists and their containers on the program database: rows
// written and read back, refused writes, assignees, next instances of
// repeating to-dos, clean-up, restores, the default list, pastes, deleted
// containers and the database's periodic clean-up through the item model.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemStoreSuite.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/db/ItemServices.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using vexatest::Day;

// Adds helpers for repeating to-dos to the base fixture. The tests treat 10 May 2024 as today, and
// the expected dates depend on it.
class ToDoStoreTest : public vexatest::ToDoDBTest {
protected:
    // Looks at the table itself: a rule object in memory says nothing about whether its row was
    // written or removed.
    qint64 RuleRows(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"), id);
    }
    // A stored to-do due on the day with a daily rule from that day.
    TToDo* RepeatingToDo(TToDoList& list, TDateTime due, int count, TRepeatType type = rtDaily) {
        // The rule starts on the due day itself, so the due day is its first occurrence and count
        // includes it. The list is stored here, so the caller's next change is an update of
        // existing rows.
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("Water the plants"));
        todo->SetDueDate(due);
        TToDoRepeatInfo& rule = todo->GetRepeatInfo();
        rule.SetStartDate(due);
        rule.SetRepeatType(type);
        rule.SetOccurCount(count);
        list.Store(false);
        return todo;
    }
    // Finds the new instance in a list of two. With more items it gives the first that isn't the
    // one passed in, and null if there is none.
    TToDo* Other(TToDoList& list, TToDo* todo) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i) != todo) return list.Get(i);
        return nullptr;
    }
};

// --- Rows ------------------------------------------------------------------------------------

TEST_F(ToDoStoreTest, everyColumnIsWrittenAndReadBackWithTheTextSplitInsideACharacter) {
    // The text is 1999 + 2 + 500 = 2501 bytes. Text takes the first 2000, ending in the middle of
    // the accented letter, and Text2 the other 501. Only joining the bytes before decoding brings
    // the letter back.
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    // 1999 bytes, then a two-byte character across the split.
    const QString text = QString(1999, u'a') + QStringLiteral("\u00e9") + QString(500, u'b');
    todo->SetTitle(QStringLiteral("Pay the rent"));
    todo->SetText(text);
    todo->SetLocation(QStringLiteral("Bank"));
    todo->SetPriority(2);
    todo->SetStartTime(Day(5, 9, 8));
    todo->SetDueDate(Day(5, 20));
    todo->SetShowInSchedule(true);
    todo->SetFloating(true);
    // The value needs more than 32 bits, so a narrower column or parameter on the way would change
    // it.
    todo->SetFollowUpID(0x7000000000000001LL);
    todo->SetTags(QStringLiteral("money"));
    todo->SetExpanded(false);
    list.Store(false);
    const qint64 id = todo->idItem();
    EXPECT_FALSE(todo->Modified());
    EXPECT_EQ(todo->idList(), ListID) << "the default list";
    EXPECT_EQ(Column(QStringLiteral("idList"), id), ListID);
    EXPECT_EQ(Column(QStringLiteral("octet_length(Text)"), id), 2000);
    EXPECT_EQ(Column(QStringLiteral("octet_length(Text2)"), id), 501);
    EXPECT_EQ(Column(QStringLiteral("Floating"), id), 1);
    EXPECT_EQ(Column(QStringLiteral("ShowInSch"), id), 1);
    EXPECT_EQ(Column(QStringLiteral("FollowUpID"), id), 0x7000000000000001LL);
    EXPECT_EQ(Column(QStringLiteral("Priority"), id), 2);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Expanded from ToDoUserData where idToDo=:P0"), id), 0);

    auto loaded = Loaded(QString::number(id));
    ASSERT_EQ(loaded->Count(), 1);
    TToDo* back = loaded->Get(0);
    EXPECT_EQ(back->Text(), text);
    EXPECT_EQ(back->Subject(), QStringLiteral("Pay the rent"));
    EXPECT_EQ(back->Location(), QStringLiteral("Bank"));
    EXPECT_DOUBLE_EQ(back->GetDueDate().Value(), Day(5, 20).Value());
    EXPECT_TRUE(back->Floating());
    EXPECT_TRUE(back->ShowInSchedule());
    EXPECT_FALSE(back->Expanded());
    EXPECT_EQ(back->FollowUpID(), 0x7000000000000001LL);
    // Filling the fields from a row must not count as an edit, or merely loading a to-do would
    // cause it to be written again.
    EXPECT_FALSE(back->Modified());
    EXPECT_FALSE(back->UserDataModified());
}

TEST_F(ToDoStoreTest, nullColumnsOfOtherProgramsReadAsZeroOrEmpty) {
    // Only keys, access masks and status are given; the remaining columns this statement doesn't
    // name have to be readable when null.
    const qint64 id = NewItemID(itToDo);
    Exec(QStringLiteral("insert into ToDoEditView (idToDo, idParent, idList, ReadAccess, WriteAccess, Status) "
                        "values (%1, 0, %2, -1, -1, 0)")
             .arg(id)
             .arg(ListID));
    auto list = Loaded(QString::number(id));
    ASSERT_EQ(list->Count(), 1);
    TToDo* todo = list->Get(0);
    EXPECT_TRUE(todo->Subject().isEmpty());
    EXPECT_EQ(todo->Completion(), 0);
    EXPECT_FALSE(todo->Floating());
    EXPECT_EQ(todo->FollowUpID(), 0);
    EXPECT_TRUE(todo->StartTime().IsEmpty());
    EXPECT_FALSE(todo->IsRepeating());
    EXPECT_FALSE(todo->GetFullText().contains(QLatin1String("Every")));
}

TEST_F(ToDoStoreTest, aTextOverItsColumnIsTheDatabasesErrorAndTheToDoStaysToBeStored) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    // A location of 200 letters does not fit its column, so the database rejects the statement.
    todo->SetLocation(QString(200, u'x'));
    EXPECT_THROW(todo->Store(false), std::exception);
    EXPECT_TRUE(todo->Modified());
    // The failed store must end its own transaction; one left open would affect the writes that
    // follow.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_FALSE(ItemExists(*DB, todo->idItem()));
    // The same object is stored again with a shorter text, which works only because it is still
    // marked as modified.
    todo->SetLocation(QStringLiteral("short"));
    todo->Store(false);
    EXPECT_TRUE(ItemExists(*DB, todo->idItem()));
}

TEST_F(ToDoStoreTest, assigneesAreRewrittenAndReadWithTheirNames) {
    const qint64 anna = NewItemID(itContact);
    const qint64 ben = NewItemID(itContact);
    // Real contact rows are needed, because the names of assignees are read through them.
    for (const auto& [id, name] : {std::pair{anna, "Anna"}, std::pair{ben, "Ben"}})
        Exec(QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "Status, Created, LastChanged) values (%1, 1, -1, -1, '%2', 0, current_timestamp, "
                            "current_timestamp)")
                 .arg(id)
                 .arg(QString::fromLatin1(name)));
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetAssignees({QString::number(anna), QString::number(ben)});
    EXPECT_TRUE(todo->AssignessChanged());
    list.Store(false);
    EXPECT_FALSE(todo->AssignessChanged());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Assignees where idTask=:P0"), todo->idItem()),
              2);
    // The stored set is replaced, not added to: after Anna and Ben, storing Ben alone must leave
    // just him.
    todo->SetAssignees({QString::number(ben)});
    todo->Store(false);
    auto loaded = Loaded(QString::number(todo->idItem()));
    EXPECT_EQ(loaded->Get(0)->GetAssignees(), QStringList{QString::number(ben)});
    EXPECT_EQ(loaded->Get(0)->GetAssignedNames(), QStringLiteral("Ben"));
    QStringList refs;
    // With false the references include assignees; with true, as the next call shows, they are
    // left out.
    loaded->Get(0)->GetReferencesItemsID(refs, false);
    EXPECT_TRUE(refs.contains(QString::number(ben)));
    QStringList backOnly;
    loaded->Get(0)->GetReferencesItemsID(backOnly, true);
    EXPECT_FALSE(backOnly.contains(QString::number(ben)));
}

TEST_F(ToDoStoreTest, aReadOnlyListsMaskIsTakenAndPrivateListsMakePrivateToDos) {
    // Both masks are 0, which makes the list private; a to-do moved into it takes that access
    // over.
    const qint32 privateList = InsertList(QStringLiteral("Mine"), 0, 0);
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetidList(privateList);
    EXPECT_EQ(todo->Access(), 0u);
    EXPECT_FALSE(todo->GetStatusReadOnly());
    todo->SetidList(ListID);
    // Moving back restores the full mask, so access follows the list in both directions.
    EXPECT_EQ(todo->Access(), quint64(-1));
    // A sub-to-do lives in its parent's list.
    TToDo* sub = list.AddNew();
    todo->SetidList(privateList);
    // Setting the parent also changes the list: the sub-to-do started in the default list and ends
    // up in the parent's private one.
    sub->SetidParent(todo->idItem());
    EXPECT_EQ(sub->idList(), privateList);
}

TEST_F(ToDoStoreTest, aRuleFromBeforeMay1927IsNotWritten) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    // Dates count as days, and the border is strict: a start of 10000 writes no rule, while 10001
    // does.
    todo->GetRepeatInfo().SetStartDate(TDateTime(10000));
    list.Store(false);
    EXPECT_EQ(RuleRows(todo->idItem()), 0);
    todo->GetRepeatInfo().SetStartDate(TDateTime(10001));
    // Only the rule has changed since the last store, and that alone must be enough to have it
    // written.
    todo->Store(false);
    EXPECT_EQ(RuleRows(todo->idItem()), 1);
}

TEST_F(ToDoStoreTest, theRecordRoundTripsWithoutFloatingAndADamagedOneChangesNothing) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("Copy me"));
    todo->SetDueDate(Day(5, 8));
    todo->SetFloating(true);
    todo->SetShowInSchedule(true);
    todo->SetFollowUpID(77);
    todo->SetAssignees({QStringLiteral("5")});
    todo->GetRepeatInfo().SetStartDate(Day(5, 10));
    TMemoryStream stream;
    todo->StoreToStream(stream);

    TToDoList other(*DB);
    TToDo* copy = other.AddNew();
    // The stream stands at its end after writing, so it has to be rewound before the copy can
    // read.
    stream.SetPosition(0);
    copy->LoadFromStream(stream);
    EXPECT_EQ(copy->Subject(), QStringLiteral("Copy me"));
    // The floating flag is the one value set above that the record does not carry; the copy keeps
    // its own false.
    EXPECT_FALSE(copy->Floating());
    EXPECT_TRUE(copy->ShowInSchedule());
    EXPECT_EQ(copy->FollowUpID(), 77);
    EXPECT_EQ(copy->GetAssignees(), QStringList{QStringLiteral("5")});
    EXPECT_DOUBLE_EQ(copy->GetRepeatInfo().StartDate().Value(), Day(5, 10).Value());
    // Both flags are set, so the next store writes the shared row and the user's row of the copy.
    EXPECT_TRUE(copy->Modified());
    EXPECT_TRUE(copy->UserDataModified());

    TToDo* untouched = other.AddNew();
    untouched->SetTitle(QStringLiteral("Untouched"));
    // Five bytes are missing at the end, so the error comes late, after much of the record has
    // been read. The title and follow-up must still be untouched, which requires reading
    // everything before applying anything.
    TMemoryStream cut(stream.Data().left(stream.Size() - 5));
    EXPECT_THROW(untouched->LoadFromStream(cut), std::exception);
    EXPECT_EQ(untouched->Subject(), QStringLiteral("Untouched"));
    EXPECT_EQ(untouched->FollowUpID(), 0);
}

TEST_F(ToDoStoreTest, aFloatingOverdueToDoMovesToTodayWhenStored) {
    const qint64 id = InsertToDo(QStringLiteral("Late"));
    // The due time lies three days back. Only the day moves to today, 10 May; the time 14:00
    // stays.
    Exec(QStringLiteral("update ToDos set EndTime='07.05.2024 14:00', Floating=1 where idToDo=%1").arg(id));
    StoreFloatingToDos(*DB);
    EXPECT_DOUBLE_EQ(DB->ReadFieldAsDateTime(QStringLiteral("select EndTime from ToDos where idToDo=:P0"), id).Value(),
                     Day(5, 10, 14).Value());
}

// --- Next instances --------------------------------------------------------------------------

TEST_F(ToDoStoreTest, completingARepeatingToDoMakesTheNextOnTheRulesNextDate) {
    TToDoList list(*DB);
    // Five daily occurrences from 10 May. Completing the first one should leave four, beginning on
    // 11 May.
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 5);
    ASSERT_EQ(RuleRows(todo->idItem()), 1);
    todo->SetCompletion(100);
    list.Store(false);
    ASSERT_EQ(list.Count(), 2) << "the next instance joins the list being stored";
    TToDo* next = Other(list, todo);
    // The new to-do is added while the list is being stored, and the same store must write it as
    // well.
    EXPECT_FALSE(next->Modified()) << "stored with the list";
    EXPECT_DOUBLE_EQ(next->GetDueDate().Value(), Day(5, 11).Value());
    // A new instance starts with -1 and doesn't inherit the 100 of the completed one.
    EXPECT_EQ(next->Completion(), -1);
    // The rule moves on to the next instance. If the completed to-do kept it, completing it again
    // could produce another series.
    EXPECT_EQ(RuleRows(todo->idItem()), 0);
    EXPECT_EQ(RuleRows(next->idItem()), 1);
    EXPECT_EQ(Column(QStringLiteral("Completion"), todo->idItem()), 100);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select OccurCount from RepeatInfo where idTask=:P0"),
                                   next->idItem()),
              4);
    // A due day without a time is stored as the midnight that ends it: due on 11 May is written as
    // 12 May.
    EXPECT_DOUBLE_EQ(
        DB->ReadFieldAsDateTime(QStringLiteral("select EndTime from ToDos where idToDo=:P0"), next->idItem()).Value(),
        Day(5, 12).Value());
    EXPECT_FALSE(todo->IsRepeating());
}

TEST_F(ToDoStoreTest, theNextInstanceTakesTheRemindersMovedAlong) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetDueDate(Day(5, 10));
    TToDoRepeatInfo& rule = todo->GetRepeatInfo();
    rule.SetStartDate(Day(5, 10));
    rule.SetOccurCount(5);
    // The reminder is at 8:00 on the due day. The due day moves by one day, so the reminder must
    // move to 8:00 on 11 May.
    todo->Reminders().AddNew()->SetTime(Day(5, 10, 8));
    list.Store(false);
    todo->SetCompletion(100);
    list.Store(false);
    ASSERT_EQ(list.Count(), 2);
    TToDo* next = Other(list, todo);
    ASSERT_EQ(next->Reminders().Count(), 1);
    EXPECT_DOUBLE_EQ(next->Reminders().Get(0)->Time().Value(), Day(5, 11, 8).Value());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Reminders where idTask=:P0"), next->idItem()),
              1);
    // The copied reminder needs an identifier of its own to be stored as a row of the next
    // instance.
    EXPECT_NE(next->Reminders().Get(0)->idReminder(), 0);
}

TEST_F(ToDoStoreTest, theFullTextListsEveryPartWithItsLabel) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("Dentist"));
    todo->SetText(QStringLiteral("Bring the card"));
    todo->SetStartTime(Day(5, 14, 9));
    todo->SetDueDate(Day(5, 14, 10));
    todo->SetLocation(QStringLiteral("Main street"));
    todo->SetPriority(1);
    todo->SetCompletion(20);
    todo->SetTags(QStringLiteral("health"));
    const QString text = todo->GetFullText();
    // The first part also fixes the order and line breaks of title, start and due time; the others
    // are looked for one by one, wherever they stand.
    for (const char* part : {"Dentist\r\n\r\nStart: 14.05.2024 09:00\r\nDue: 14.05.2024 10:00", "Location: Main street",
                             "Priority: High", "Completed: 20%", "Bring the card", "health"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    // Checked before a rule exists, so that finding the word later can only be due to the rule.
    EXPECT_FALSE(text.contains(QLatin1String("Every")));
    todo->GetRepeatInfo().SetStartDate(Day(5, 14));
    todo->GetRepeatInfo().SetOccurCount(3);
    list.Store(false);
    // The wording of a rule comes from the language table, so its texts have to be set before the
    // loaded to-do builds its full text.
    SetLangTexts({{910, QStringLiteral("Every %s")}, {911, QStringLiteral("day(s)|week(s)|month(s)|month(s)|year(s)|year(s)|work day")}});
    auto loaded = Loaded(QString::number(todo->idItem()));
    EXPECT_TRUE(loaded->Get(0)->GetFullText().contains(QLatin1String("Every"))) << loaded->Get(0)->GetFullText().toStdString();
}

TEST_F(ToDoStoreTest, aLoadedRepeatingToDoCompletedElsewhereMovesOnAlongItsStoredRule) {
    TToDoList list(*DB);
    const qint64 id = RepeatingToDo(list, Day(5, 10), 5)->idItem();
    // A second list stands for another place in the program that has only the rows and none of the
    // objects that set up the rule.
    TToDoList other(*DB);
    other.LoadList(ListID);
    ASSERT_EQ(other.Count(), 1);
    TToDo* todo = other.Get(0);
    // An empty rule object, as a getter leaves it.
    EXPECT_TRUE(todo->GetRepeatInfo().StartDate().IsEmpty());
    // The rule object in memory is empty, yet the to-do still counts as repeating. Completing it
    // must use the stored rule instead of taking the empty one for "no repeat".
    EXPECT_TRUE(todo->IsRepeating());
    todo->SetCompletion(100);
    other.Store(false);
    ASSERT_EQ(other.Count(), 2);
    // One day after 10 May, which can come only from the rule in the database.
    EXPECT_DOUBLE_EQ(Other(other, todo)->GetDueDate().Value(), Day(5, 11).Value());
    EXPECT_EQ(RuleRows(id), 0);
    EXPECT_EQ(RuleRows(Other(other, todo)->idItem()), 1);
}

TEST_F(ToDoStoreTest, aRuleWhoseFirstDateLiesAfterTheDueDayGivesThatDate) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetDueDate(Day(5, 13)); // a Monday
    TToDoRepeatInfo& rule = todo->GetRepeatInfo();
    rule.SetStartDate(Day(5, 13));
    rule.SetRepeatType(rtWeekly);
    // Bit 0 stands for Monday, so 1 << 2 is Wednesday.
    rule.SetWeekMask(1 << 2); // Wednesdays
    rule.SetOccurCount(4);
    list.Store(false);
    todo->SetCompletion(100);
    list.Store(false);
    ASSERT_EQ(list.Count(), 2);
    // The due day, Monday 13 May, isn't a day of the rule. Its first date is Wednesday 15 May,
    // which is already the next instance and must not be skipped for 22 May.
    EXPECT_DOUBLE_EQ(Other(list, todo)->GetDueDate().Value(), Day(5, 15).Value());
}

TEST_F(ToDoStoreTest, regeneratingWeeklyRulesCountFromTheCompletionDay) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetStartTime(Day(5, 1, 9));
    todo->SetEndTime(Day(5, 1, 10));
    TToDoRepeatInfo& rule = todo->GetRepeatInfo();
    rule.SetStartDate(Day(5, 1));
    rule.SetRepeatType(rtWeekly);
    rule.SetRepeatEndType(retNoEnd);
    // With a weekly rule this means two weeks after completion. The value is assigned directly, so
    // the dates are calculated afterwards.
    rule.Regenerate = 2;
    rule.CalcDates();
    list.Store(false);
    todo->SetCompletion(100); // on 10 May
    list.Store(false);
    ASSERT_EQ(list.Count(), 2);
    TToDo* next = Other(list, todo);
    // Completed on 10 May, plus 14 days, gives 24 May. Counting from the start on 1 May would have
    // given 15 May. The times 9:00 and 10:00 are kept.
    EXPECT_DOUBLE_EQ(next->StartTime().Value(), Day(5, 24, 9).Value());
    EXPECT_DOUBLE_EQ(next->EndTime().Value(), Day(5, 24, 10).Value());
}

TEST_F(ToDoStoreTest, theLastInstanceByCountCarriesNoRuleAndMakesNothingMore) {
    TToDoList list(*DB);
    // Two occurrences: the second is the last, so it has nothing left to repeat and gets no rule
    // row.
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 2);
    todo->SetCompletion(100);
    list.Store(false);
    ASSERT_EQ(list.Count(), 2);
    TToDo* last = Other(list, todo);
    EXPECT_EQ(RuleRows(last->idItem()), 0);
    // Completing the last instance adds nothing, so the series really ends at two to-dos.
    last->SetCompletion(100);
    list.Store(false);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ToDoStoreTest, withoutAFurtherDateNoInstanceIsMadeAndTheRuleGoes) {
    TToDoList list(*DB);
    // The only occurrence is the to-do itself, so the rule has no date to go on to.
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 1);
    todo->SetCompletion(100);
    list.Store(false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(RuleRows(todo->idItem()), 0);
    EXPECT_EQ(Column(QStringLiteral("Completion"), todo->idItem()), 100);
    // An instance made from an empty date would show up as a row with a date far in the past, even
    // if it were not in the list.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where EndTime<'01.01.1950'")), 0);
}

TEST_F(ToDoStoreTest, aListThatBlocksRepeatsKeepsTheRuleAndMakesNoInstance) {
    TToDoList list(*DB);
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 5);
    // The to-do is still completed, but its rule must stay in place because no instance has taken
    // it over.
    list.BlockRepeat = true;
    todo->SetCompletion(100);
    list.Store(false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(RuleRows(todo->idItem()), 1);
}

TEST_F(ToDoStoreTest, attachmentsAndEverySubToDoMoveToTheNextInstance) {
    TToDoList list(*DB);
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 5);
    const qint64 id = todo->idItem();
    // Two sub-to-dos are written straight to the database and only this one is loaded afterwards,
    // so both ways of moving them are covered.
    const qint64 loadedSub = InsertToDo(QStringLiteral("loaded"), id);
    const qint64 elsewhere = InsertToDo(QStringLiteral("not loaded"), id);
    // Loading adds to the list here; the repeating to-do stays in it and its pointer remains
    // usable.
    list.Load(QString::number(loadedSub));
    const qint64 attachment = NewItemID(itAttachment);
    Exec(QStringLiteral("insert into AttachmentEditView (idAttachment, idParent, FileName, Size, LastChanged) "
                        "values (%1, %2, 'plan.txt', 4, current_timestamp)")
             .arg(attachment)
             .arg(id));
    todo->SetCompletion(100);
    // The loaded sub-to-do was completed with it; only the moves are looked at.
    list.Store(false);
    // The original, the loaded sub-to-do and the next instance; the other sub-to-do is not pulled
    // into the list.
    ASSERT_EQ(list.Count(), 3);
    TToDo* next = nullptr;
    // The helper for lists of two can't be used, because it might return the sub-to-do.
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i) != todo && list.Get(i)->idItem() != loadedSub) next = list.Get(i);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Column(QStringLiteral("idParent"), loadedSub), next->idItem());
    // This one was never in the list, so its parent has to be changed in the database as well.
    EXPECT_EQ(Column(QStringLiteral("idParent"), elsewhere), next->idItem());
    // The object in memory must follow its row; with the old parent still in it, a later store
    // would move the sub-to-do back.
    EXPECT_EQ(static_cast<TToDo*>(list.FindItem(loadedSub))->idParent(), next->idItem());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from Attachments where idAttachment=:P0"),
                                   attachment),
              next->idItem());
    // Attachments are moved, not copied: the next instance names the file and the completed to-do
    // no longer does.
    EXPECT_EQ(next->GetAttachmentNames(), QStringLiteral("plan.txt"));
    EXPECT_TRUE(todo->GetAttachmentNames().isEmpty());
}

TEST_F(ToDoStoreTest, aNextInstanceInsideACallersTransactionGoesWithItsRollback) {
    TToDoList list(*DB);
    TToDo* todo = RepeatingToDo(list, Day(5, 10), 5);
    todo->SetCompletion(100);
    TWriteTransaction tr(*DB);
    // True tells the store that the caller already holds a transaction, so it must not commit by
    // itself.
    list.Store(true);
    tr.Rollback();
    // After the rollback the original rule is back and the new instance is gone, so both were
    // written within the caller's transaction.
    EXPECT_EQ(RuleRows(todo->idItem()), 1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), 1);
}

// --- Lists -----------------------------------------------------------------------------------

TEST_F(ToDoStoreTest, loadersAddAndTheFollowUpLoaderReplaces) {
    const qint32 second = InsertList(QStringLiteral("Work"));
    InsertToDo(QStringLiteral("home"));
    InsertToDo(QStringLiteral("work"), 0, -1, 0, second);
    const qint64 follow = InsertToDo(QStringLiteral("follow"));
    Exec(QStringLiteral("update ToDos set FollowUpID=99 where idToDo=%1").arg(follow));
    // The last argument is the status; 1 puts the to-do in the trash, where the ordinary loaders
    // must pass over it.
    InsertToDo(QStringLiteral("trashed"), 0, -1, 0, 0, 1);
    TToDoList list(*DB);
    list.LoadList(ListID);
    // The list's own two, "home" and "follow"; the trashed to-do is left out.
    EXPECT_EQ(list.Count(), 2);
    list.LoadList(second);
    // "work" is added to the two already there, whereas the follow-up loader below clears the list
    // first.
    EXPECT_EQ(list.Count(), 3);
    list.LoadFollowUpFor(99);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->idItem(), follow);
    TToDoList all(*DB);
    all.LoadAccount(1);
    EXPECT_EQ(all.Count(), 3);
    TToDoList trash(*DB, true);
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), 1);
}

TEST_F(ToDoStoreTest, toDosTakenOverByAnotherListBelongToItOnceTheFormerListIsGone) {
    InsertToDo(QStringLiteral("home"));
    TToDoList tasks(*DB);
    {
        TToDoList fresh(*DB);
        fresh.LoadList(ListID);
        ASSERT_EQ(fresh.Count(), 1);
        // The block ends right after this and destroys the former list, so the to-do must already
        // point to the new one.
        tasks.TakeItems(fresh);
    }
    ASSERT_EQ(tasks.Count(), 1);
    auto* task = static_cast<TToDo*>(tasks.Get(0));
    // A pointer still leading to the destroyed list would be used by later calls on the to-do.
    EXPECT_EQ(task->TaskList(), &tasks);
}

TEST_F(ToDoStoreTest, completedToDosGoDeepestFirstAfterTheirDays) {
    const qint64 parent = InsertToDo(QStringLiteral("parent"), 0, 100, Day(4, 1));
    const qint64 child = InsertToDo(QStringLiteral("child"), parent, 100, Day(4, 1));
    const qint64 recent = InsertToDo(QStringLiteral("recent"), 0, 100, Day(5, 9));
    const qint64 open = InsertToDo(QStringLiteral("open"));
    TToDoList list(*DB);
    list.LoadAll();
    // A negative number of days turns the clean-up off, and the false result says that nothing was
    // deleted.
    Settings::ToDos::DeleteCompletedDaysAfter = -1;
    EXPECT_FALSE(list.DeleteCompletedToDos(false));
    // Counted from 10 May, 1 April is older than five days and 9 May is not, so only parent and
    // child go.
    Settings::ToDos::DeleteCompletedDaysAfter = 5;
    QList<qint64> order;
    const TListenerHandle deleteHook1 = list.OnDelete.Connect([&](TVexaItem& item) { order << item.idItem(); });
    EXPECT_TRUE(list.DeleteCompletedToDos(false));
    // The child goes first, so no to-do is removed while one below it is still to be deleted.
    EXPECT_EQ(order, (QList<qint64>{child, parent}));
    EXPECT_EQ(Column(QStringLiteral("Status"), parent), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), child), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), recent), 0);
    // The path keeps the name of the list the to-do came from.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Path from ToDos where idToDo=:P0"), child),
              QStringLiteral("Home"));
    // With 0 days a completed to-do goes at once; the one still open stays whatever its age.
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    EXPECT_TRUE(list.DeleteCompletedToDos(false));
    EXPECT_EQ(Column(QStringLiteral("Status"), recent), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), open), 0);
}

TEST_F(ToDoStoreTest, deletingASubToDoRecalculatesItsParent) {
    Settings::ToDos::CalcParentCompletion = 1;
    // The parent's 50 is the average of its two sub-to-dos, 100 and 0. Without the open one the
    // average is 100.
    const qint64 parent = InsertToDo(QStringLiteral("parent"), 0, 50);
    const qint64 done = InsertToDo(QStringLiteral("done"), parent, 100, Day(5, 9));
    const qint64 open = InsertToDo(QStringLiteral("open"), parent, 0);
    auto list = Loaded(QStringLiteral("%1,%2,%3").arg(parent).arg(done).arg(open));
    list->DeleteItem(open, true, false);
    auto* p = static_cast<TToDo*>(list->FindItem(parent));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Completion(), 100);
    // The new value is only set on the object; the flag makes sure that a later store writes it.
    EXPECT_TRUE(p->Modified());
}

TEST_F(ToDoStoreTest, restoredToDosReopenAndFindAListAndAParent) {
    const qint32 gone = InsertList(QStringLiteral("Gone"));
    const qint64 parent = InsertToDo(QStringLiteral("parent"), 0, -1, 0, gone);
    const qint64 child = InsertToDo(QStringLiteral("child"), parent, 100, Day(5, 1), gone);
    const qint64 done = InsertToDo(QStringLiteral("done"), 0, 100, Day(5, 1));
    // Child and parent go to the trash in separate steps, so that one can be restored while the
    // other stays there.
    DeleteToDos(*DB, QStringLiteral("%1,%2").arg(child).arg(done), true);
    DeleteToDos(*DB, QString::number(parent), true);
    EXPECT_EQ(Column(QStringLiteral("Status"), parent), 1);
    Settings::Trash::Enabled = false;
    TToDoListInfoList lists(*DB);
    lists.Load();
    // The list goes while parent and child are in the trash, so their stored list no longer exists
    // when the child comes back.
    lists.DeleteItem(gone, true, false);
    Settings::Trash::Enabled = true;
    const qint32 target = InsertList(QStringLiteral("Target"));
    RestoreToDos(*DB, QStringLiteral("%1,%2").arg(child).arg(done), target);
    EXPECT_EQ(Column(QStringLiteral("Status"), child), 0);
    // Completed to-dos are reopened on restore: 100 becomes 0.
    EXPECT_EQ(Column(QStringLiteral("Completion"), child), 0);
    EXPECT_EQ(Column(QStringLiteral("Completion"), done), 0);
    // The list passed in is only a fallback. The child needs it as its own list is gone, while
    // "done" returns to the default list, which still exists.
    EXPECT_EQ(Column(QStringLiteral("idList"), child), target);
    EXPECT_EQ(Column(QStringLiteral("idList"), done), ListID);
    EXPECT_EQ(Column(QStringLiteral("idParent"), child), 0) << "its parent is still in the trash";
}

TEST_F(ToDoStoreTest, theDefaultListFallsBackToTheFirstWritableOrANewOne) {
    // Masks -1 and 0 make the list readable but not writable, so it can't serve as default even
    // when the setting names it.
    const qint32 readOnly = InsertList(QStringLiteral("Frozen"), -1, 0);
    WriteParam2(*DB, QStringLiteral("DefaultToDoList"), QString::number(readOnly), 0);
    EXPECT_EQ(GetDefaultToDoList(*DB, 0, false, false), ListID);
    const qint32 second = InsertList(QStringLiteral("Second"));
    WriteParam2(*DB, QStringLiteral("DefaultToDoList"), QString::number(second), 0);
    EXPECT_EQ(GetDefaultToDoList(*DB, 0, false, false), second);
    // A setting that is no number is treated like a missing one and gives the first writable list.
    WriteParam2(*DB, QStringLiteral("DefaultToDoList"), QStringLiteral("nonsense"), 0);
    EXPECT_EQ(GetDefaultToDoList(*DB, 0, false, false), ListID);

    const qint32 account = 5;
    Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) values (%1, 'Sync', "
                        "current_timestamp)")
             .arg(account));
    // This account's only list is not writable. The fallback must not reach for a list of another
    // account, so the answer is 0.
    InsertList(QStringLiteral("Theirs"), -1, 0, account);
    EXPECT_EQ(GetDefaultToDoList(*DB, account, false, false), 0);
    // The last argument permits creating a list when no usable one is found; the new one belongs
    // to the account asked for.
    const qint32 made = GetDefaultToDoList(*DB, account, false, true);
    ASSERT_NE(made, 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idAccount from ToDoLists where idToDoList=:P0"), made),
              account);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from ToDoLists where idToDoList=:P0"), made),
              QStringLiteral("List 1"));
}

TEST_F(ToDoStoreTest, pastedToDosOfThisDatabaseGetNewIdentifiers) {
    const qint64 parent = InsertToDo(QStringLiteral("parent"));
    const qint64 child = InsertToDo(QStringLiteral("child"), parent);
    // Its parent is stored but not copied, so the pasted to-do has no parent to be attached to.
    const qint64 orphan = InsertToDo(QStringLiteral("orphan"), InsertToDo(QStringLiteral("left behind")));
    auto copied = Loaded(QStringLiteral("%1,%2,%3").arg(parent).arg(child).arg(orphan));
    TMemoryStream stream;
    copied->StoreToStream(stream);
    TToDoList pasted(*DB);
    stream.SetPosition(0);
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 3);
    TToDo* newParent = pasted.Get(0);
    TToDo* newChild = pasted.Get(1);
    // The originals still exist in this database, so keeping their identifiers would clash with
    // their rows.
    EXPECT_NE(newParent->idItem(), parent);
    EXPECT_NE(newChild->idItem(), child);
    // The link between the two copies is carried over to the new identifiers; pointing to the
    // original parent would mix the copy with it.
    EXPECT_EQ(newChild->idParent(), newParent->idItem());
    // The parent was not part of the paste, so the copy moves to the top level.
    EXPECT_EQ(pasted.Get(2)->idParent(), 0);
    pasted.Store(false);
    EXPECT_EQ(Column(QStringLiteral("idParent"), newChild->idItem()), newParent->idItem());
}

TEST_F(ToDoStoreTest, deletingAListMovesItsToDosToTheTrashOrTakesThemAlong) {
    // Both settings run on the same database; each round makes its own list and to-dos, so what
    // the first leaves behind doesn't disturb the second.
    for (const bool trash : {true, false}) {
        Settings::Trash::Enabled = trash;
        const qint32 list = InsertList(QStringLiteral("Errands"));
        const qint64 parent = InsertToDo(QStringLiteral("parent"), 0, -1, 0, list);
        const qint64 child = InsertToDo(QStringLiteral("child"), parent, -1, 0, list);
        const qint64 other = InsertToDo(QStringLiteral("other list"));
        TToDoListInfoList lists(*DB);
        lists.Load();
        lists.DeleteItem(list, true, false);
        // The list's row goes in both cases; the setting decides only what happens to its to-dos.
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDoLists where idToDoList=:P0"), list),
                  0);
        if (trash) {
            EXPECT_EQ(Column(QStringLiteral("Status"), parent), 1);
            EXPECT_EQ(Column(QStringLiteral("Status"), child), 1);
            // The path keeps the name of the list, which can no longer be looked up once its row
            // is gone.
            EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Path from ToDos where idToDo=:P0"), parent),
                      QStringLiteral("Errands"));
        } else {
            EXPECT_FALSE(ItemExists(*DB, parent));
            EXPECT_FALSE(ItemExists(*DB, child));
        }
        // A to-do of another list must be left alone, whichever way the deletion works.
        EXPECT_EQ(Column(QStringLiteral("Status"), other), 0);
    }
}

TEST_F(ToDoStoreTest, theFullTextOfALinkedToDoNamesItsParents) {
    const qint64 parent = InsertToDo(QStringLiteral("Move house"));
    const qint64 child = InsertToDo(QStringLiteral("Pack books"), parent);
    const QString text = GetItemFullText(*DB, child, -1, 0, false);
    EXPECT_TRUE(text.startsWith(QLatin1String("Pack books"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Move house"))) << text.toStdString();
    // With the last argument true the same to-do gives no text.
    EXPECT_TRUE(GetItemFullText(*DB, child, -1, 0, true).isEmpty());
}

TEST_F(ToDoStoreTest, theMixedTaskListMakesRealToDos) {
    TBaseTaskList mixed(*DB, itTask);
    const qint64 id = InsertToDo(QStringLiteral("scheduled"));
    // The to-do is given a date and marked to be shown in the schedule, as one that appears among
    // events.
    Exec(QStringLiteral("update ToDos set ShowInSch=1, EndTime='11.05.2024' where idToDo=%1").arg(id));
    mixed.Load(QString::number(id), ItemTypeSetOf(itToDo));
    ASSERT_EQ(mixed.Count(), 1);
    // The cast proves that the object is a complete to-do and not just a general item made from
    // its row.
    EXPECT_NE(dynamic_cast<TToDo*>(mixed.Get(0)), nullptr);
    auto* added = dynamic_cast<TToDo*>(mixed.AddNew(itToDo));
    ASSERT_NE(added, nullptr);
    // Without a list of its own it goes to the database's default list.
    added->SetTitle(QStringLiteral("from the calendar"));
    added->Store(false);
    EXPECT_EQ(Column(QStringLiteral("idList"), added->idItem()), ListID);
}

// --- The database's clean-up -----------------------------------------------------------------

TEST_F(ToDoStoreTest, theDatabasesCleanUpTrashesOldCompletedToDosOnItsOwnAndInsideACallersTransaction) {
    Settings::ToDos::DeleteCompletedDaysAfter = 3;
    for (const bool inTransaction : {false, true}) {
        // With a limit of three days, 1 May is too old on 10 May and 9 May is not. The sub-to-do
        // tests that both levels go.
        const qint64 old = InsertToDo(QStringLiteral("old"), 0, 100, Day(5, 1));
        const qint64 sub = InsertToDo(QStringLiteral("old sub"), old, 100, Day(5, 1));
        const qint64 fresh = InsertToDo(QStringLiteral("fresh"), 0, 100, Day(5, 9));
        TDatabase db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast makes the call use the Open declared in TDB.
        static_cast<TDB&>(db).Open(DatabaseFile());
        // An optional lets the same code run with and without a transaction, and keeps it open
        // beyond the if until it is committed below.
        std::optional<TWriteTransaction> caller;
        if (inTransaction) caller.emplace(db);
        db.DeleteOldCompletedToDos(inTransaction);
        if (caller) {
            // The clean-up must leave the caller's transaction open; only the caller may commit
            // it.
            EXPECT_TRUE(db.InTransaction(1));
            caller->Commit();
        }
        // Read through the fixture's own connection, so the changes have to be committed to be
        // seen here.
        EXPECT_EQ(Column(QStringLiteral("Status"), old), 1);
        EXPECT_EQ(Column(QStringLiteral("Status"), sub), 1);
        EXPECT_EQ(Column(QStringLiteral("Status"), fresh), 0);
        db.Close();
        // The second round starts from an empty table, without the rows already in the trash.
        Exec(QStringLiteral("delete from ToDos"));
    }
}

// --- The store contract ----------------------------------------------------------------------

struct ToDoStoreTraits {
    using TList = TToDoList;
    // The suite's to-dos name no list of their own, so a writable one has to exist as the default
    // before they are stored.
    static void Prepare(TDB& db) {
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, "
                                       "Name) values (%1, 1, -1, -1, 'Suite')")
                            .arg(NewItemID(itToDoList)),
                        false);
    }
    static std::unique_ptr<TList> MakeList(TDB& db, bool Trash) { return std::make_unique<TToDoList>(db, Trash); }
    static TVexaItem* NewItem(TList& list) { return list.AddNew(); }
    static void ChangeShared(TVexaItem& item, const QString& text) { static_cast<TToDo&>(item).SetTitle(text); }
    // Reads the column directly, so the suite sees what was written and not what the item holds.
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Title from ToDos where idToDo=:P0"), id);
    }
    static void ChangeUserData(TVexaItem& item) {
        auto& todo = static_cast<TToDo&>(item);
        // Switching the current value guarantees a change; setting a fixed one could be a change
        // to the same value and leave nothing to store.
        todo.SetExpanded(!todo.Expanded());
    }
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoUserData where idToDo=:P0"), id);
    }
    static constexpr bool HasTrash = true;
};

} // namespace

namespace vexatest {
// Runs the shared store tests on to-dos through the traits above. It stands in this namespace
// because the suite is declared there.
INSTANTIATE_TYPED_TEST_SUITE_P(ToDos, ItemStoreSuite, ::testing::Types<ToDoStoreTraits>);
} // namespace vexatest
