// The event and to-do base through small test kinds: setters and their
// rules, custom field values and their field data, colours, the loads by
// id, kind, period and parent, the calendar list's hooks, reminders, and
// the item and list records.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/FieldData.h"
#include "core/items/ItemHelpers.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/TaskField.h"
#include "core/items/tests/BaseTaskTestKinds.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/HTMLText.h"

#include <gtest/gtest.h>

namespace {

// Exercises what events and to-dos have in common, through two small test kinds on a real
// database. Rows are written either by plain SQL, when a test needs control over access, parent or
// raw field data, or through the items' own setters and Store, and are then read back by a
// separate list. The clock is frozen during each test, so time stamps can be compared exactly. The
// tests go from single setters over custom fields, colours and calendar hooks to the loads, the
// reminders and the stream records, where a damaged record must leave its target as it was.
class BaseTaskDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {27, QStringLiteral("Yes|No")}});
        Now = TDateTime::Encode(2024, 5, 10, 9, 30);
        TDateTime::SetClockForTesting(Now);
        // Midnight of the frozen day. Tests add fractions to it: Day + 0.5 is noon, Day + 0.25 is
        // six in the morning.
        Day = TDateTime::EncodeDate(2024, 5, 10);
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                 "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                 "3368703, 0)")
                 .arg(Calendar));
        ToDoList = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral(
                 "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                 "values (%1, 1, -1, -1, 'Home')")
                 .arg(ToDoList));
    }
    // The clock and the two colour settings are shared by the whole process; left changed, they
    // would carry over into the next test.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        Settings::Tasks::DisplCat.Reset();
        Settings::ToDos::DisplCat.Reset();
        ItemDBTest::TearDown();
    }

    std::unique_ptr<TTestTaskList> List(TItemType kind = itTask) {
        auto list = std::make_unique<TTestTaskList>(*DB, kind);
        // Both parents are set whatever the kind, because a list of one kind may also be given
        // items of the other.
        list->DefaultCalendar = Calendar;
        list->DefaultList = ToDoList;
        return list;
    }
    // Writes the row past the item classes, so loads are tested against data the setters had no
    // part in. A read access of 0 makes the row private. An id of 0 draws a new one; passing one
    // in lets a test name a row as parent before it exists, which loops and series need.
    qint64 InsertEvent(const QString& title, TDateTime start, TDateTime end, qint64 readAccess = -1,
                       qint64 parent = 0, qint64 id = 0, qint32 category = 0) {
        if (id == 0) id = NewItemID(itTask);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                   "StartTime,EndTime,Status,Category,Created,LastChanged) values (:P0,:P1,:P2,:P3,-1,"
                   ":P4,:P5,:P6,0,:P7,current_timestamp,current_timestamp)"));
        // The parameter positions follow :P0 to :P7 in the statement; a new column means
        // renumbering both.
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsInteger(Calendar);
        sql.Params()[3].SetAsInt64(readAccess);
        sql.Params()[4].SetAsUTF8String(title);
        sql.Params()[5].SetAsDateTime(start);
        sql.Params()[6].SetAsDateTime(end);
        sql.Params()[7].SetAsInteger(category);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Passing 0 for showInSch keeps the to-do out of the schedule. The field data is stored as raw
    // bytes, so a test can plant data that no setter would produce.
    qint64 InsertToDo(const QString& title, TDateTime start, TDateTime end, int showInSch = 1,
                      const QByteArray& fieldsData = {}) {
        const qint64 id = NewItemID(itToDo);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,"
                   "StartTime,EndTime,Status,ShowInSch,FieldsData,Created,LastChanged) values (:P0,0,:P1,"
                   "-1,-1,:P2,:P3,:P4,0,:P5,:P6,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInteger(ToDoList);
        sql.Params()[2].SetAsUTF8String(title);
        sql.Params()[3].SetAsDateTime(start);
        sql.Params()[4].SetAsDateTime(end);
        sql.Params()[5].SetAsInteger(showInSch);
        sql.Params()[6].SetAsRawByteString(fieldsData);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // A definition of the list's kind in memory; answers its index.
    static qsizetype AddField(TBaseTaskList& list, const QString& name, TFieldType type,
                              const QStringList& values = {}) {
        const qsizetype at = list.Fields().AddField(name, 0);
        list.Fields().Get(at)->SetFieldType(type);
        list.Fields().Get(at)->SetValues(values);
        return at;
    }
    // Titles in list order, so a comparison checks the order of a load along with its contents.
    static QStringList Titles(const TBaseTaskList& list) {
        QStringList titles;
        for (qsizetype i = 0; i < list.Count(); ++i)
            titles << list.Get(i)->Title();
        return titles;
    }

    TDateTime Now;
    TDateTime Day;
    qint32 Calendar = 0;
    qint32 ToDoList = 0;
};

// --- Setters ---------------------------------------------------------------------------------

TEST_F(BaseTaskDBTest, prioritiesAndCompletionAreClampedAndCompletedFollows) {
    // A new item has completion -1, which is different from 0 percent. Priorities are held between
    // -3 and 3: 5 becomes 3 and -9 becomes -3.
    auto list = List();
    TBaseTask* item = list->AddNew(itTask);
    EXPECT_EQ(item->Completion(), -1);
    item->SetPriority(5);
    EXPECT_EQ(item->Priority(), 3);
    item->SetPriority(-9);
    EXPECT_EQ(item->Priority(), -3);

    // 150 is cut to 100, and reaching 100 stamps Completed with the current time, here the frozen
    // one.
    item->SetCompletion(150);
    EXPECT_EQ(item->Completion(), 100);
    EXPECT_EQ(item->Completed().Value(), Now.Value());
    EXPECT_EQ(item->LastChanged().Value(), Now.Value());
    // Values below the range end at -1, not at 0, and leaving 100 empties the completion time.
    item->SetCompletion(-5);
    EXPECT_EQ(item->Completion(), -1);
    EXPECT_TRUE(item->Completed().IsEmpty());

    // Completed on an item at 40 % makes it complete at the given time, not now.
    item->SetCompletion(40);
    const TDateTime done = TDateTime::Encode(2024, 5, 1, 17, 0);
    item->SetCompleted(done);
    EXPECT_EQ(item->Completion(), 100);
    EXPECT_EQ(item->Completed().Value(), done.Value());
    // Taking the completion time away gives 0 percent; the 40 from before is not brought back.
    item->SetCompleted(TDateTime(0));
    EXPECT_EQ(item->Completion(), 0);
    EXPECT_TRUE(item->Completed().IsEmpty());
}

TEST_F(BaseTaskDBTest, aStartAfterTheEndMovesTheEndAndAnEmptyEndStays) {
    auto list = List();
    TBaseTask* item = list->AddNew(itTask);
    item->SetStartTime(Day + 0.5);
    EXPECT_TRUE(item->EndTime().IsEmpty());
    item->SetEndTime(Day + 0.6);
    // The start passes the end, 0.75 against 0.6, so the end moves along to 0.75. The result is an
    // event of no length; the earlier duration is not kept.
    item->SetStartTime(Day + 0.75);
    EXPECT_EQ(item->EndTime().Value(), Day + 0.75);
    // The same rule in the other direction: an end set before the start pulls the start back to
    // it.
    item->SetEndTime(Day + 0.25);
    EXPECT_EQ(item->StartTime().Value(), Day + 0.25);
}

TEST_F(BaseTaskDBTest, titlesLoseTheirControlCharactersAndFallBackToTheText) {
    auto list = List();
    TBaseTask* item = list->AddNew(itTask);
    // Each control character becomes one blank. The tab gives one and the line break, being two
    // characters, gives two, so nothing is merged.
    item->SetTitle(QStringLiteral("Plan\tthe\r\nday"));
    EXPECT_EQ(item->Subject(), QStringLiteral("Plan the  day"));
    EXPECT_EQ(item->GetSubjectHTML(), PlainTextToHTML(QStringLiteral("Plan the  day")));
    EXPECT_EQ(item->TitleHTML(), item->GetSubjectHTML());

    // Without a title of its own the item shows the first line of its text; the text keeps both
    // lines.
    TBaseTask* untitled = list->AddNew(itTask);
    untitled->SetText(QStringLiteral("First line\r\nsecond line"));
    EXPECT_EQ(untitled->Title(), QStringLiteral("First line"));
    EXPECT_EQ(untitled->TextHTML(), PlainTextToHTML(QStringLiteral("First line\r\nsecond line")));
    // The stored location keeps its outer blanks and only the tab is replaced. The form used for
    // the map is trimmed as well.
    untitled->SetLocation(QStringLiteral("  Room\t4 "));
    EXPECT_EQ(untitled->Location(), QStringLiteral("  Room 4 "));
    EXPECT_EQ(untitled->LocationForMap(), QStringLiteral("Room 4"));
}

TEST_F(BaseTaskDBTest, aChangeGoesThroughTheBeforeChangeEventAndAnEqualValueChangesNothing) {
    auto list = List();
    int before = 0;
    const TListenerHandle beforeChangeHook1 = list->OnBeforeChange.Connect([&before](TVexaItem&) { ++before; });
    // A loaded item starts unmodified, so the checks below see the effect of the setters alone.
    const qint64 id = InsertEvent(QStringLiteral("Stored"), Day + 0.5, Day + 0.6);
    list->Load(QString::number(id));
    ASSERT_EQ(list->Count(), 1);
    TBaseTask* item = list->Get(0);
    EXPECT_FALSE(item->Modified());
    // The title and the priority already have these values. A setter must compare first, or merely
    // visiting an item would mark it as changed and raise the event.
    item->SetTitle(QStringLiteral("Stored"));
    item->SetPriority(0);
    EXPECT_FALSE(item->Modified());
    EXPECT_EQ(before, 0);
    // One real change raises the event once and marks the item.
    item->SetLocation(QStringLiteral("Hall"));
    EXPECT_TRUE(item->Modified());
    EXPECT_EQ(before, 1);
    // A change of the category asks the same event.
    item->Category().SetColor(255);
    EXPECT_EQ(before, 2);
}

// --- Custom field values ---------------------------------------------------------------------

TEST_F(BaseTaskDBTest, fieldValuesReadAsTheirDefinitionsSay) {
    // Each field type turns its stored text into what the user sees by way of its definition, so
    // the stored value and the value read often differ.
    auto list = List(itToDo);
    const qsizetype yesNo =
        AddField(*list, QStringLiteral("Paid"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qsizetype combo = AddField(*list, QStringLiteral("Colour"), ftComboBox,
                                     {QStringLiteral("red"), QStringLiteral("green")});
    const qsizetype checks =
        AddField(*list, QStringLiteral("Parts"), ftCheckList, {QStringLiteral("a"), QStringLiteral("b")});
    const qsizetype box = AddField(*list, QStringLiteral("Flag"), ftCheckBox);
    const qsizetype date = AddField(*list, QStringLiteral("Due"), ftDate);
    const qsizetype text = AddField(*list, QStringLiteral("Note"), ftText);
    TBaseTask* item = list->AddNew(itToDo);

    // A yes/no field without a stored value reads as its second value.
    EXPECT_EQ(item->GetField(yesNo), QStringLiteral("No"));
    // The stored form is "1", not the word, so the words in the definition do not matter to the
    // stored data. Text that is neither of the two words reads as the second one.
    item->SetField(yesNo, QStringLiteral("Yes"));
    EXPECT_EQ(item->FieldValues().value(yesNo), QStringLiteral("1"));
    EXPECT_EQ(item->GetField(yesNo), QStringLiteral("Yes"));
    item->SetField(yesNo, QStringLiteral("perhaps"));
    EXPECT_EQ(item->GetField(yesNo), QStringLiteral("No"));

    // A combo value that left the definition's list reads empty.
    item->SetField(combo, QStringLiteral("red"));
    EXPECT_EQ(item->GetField(combo), QStringLiteral("red"));
    // The definition changes after the value was set. Reading checks the value against the present
    // list, so "red" is no longer shown.
    list->Fields().Get(combo)->SetValues({QStringLiteral("green")});
    EXPECT_EQ(item->GetField(combo), QString());

    // A check list stored as "a, x ,b" reads its listed entries only.
    item->SetFieldHTML(checks, QStringLiteral("a, x ,b"));
    EXPECT_EQ(item->GetField(checks), QStringLiteral("a, b"));
    // The plain setter filters on the way in: " b , zz,a" loses its blanks and the unlisted "zz"
    // and is kept as "b,a", in the order entered and not in that of the definition.
    item->SetField(checks, QStringLiteral(" b , zz,a"));
    EXPECT_EQ(item->FieldValues().value(checks), QStringLiteral("b,a"));

    item->SetField(box, QStringLiteral("x"));
    EXPECT_EQ(item->GetField(box), QStringLiteral("Yes"));

    // A date that does not parse is stored empty; one that does as entered.
    item->SetField(date, QStringLiteral("no date at all"));
    EXPECT_EQ(item->FieldValues().value(date), QString());
    // Built by the same function that formats contact dates, so the test does not depend on the
    // date format in use.
    const QString may = ContactDateToStr(TDateTime::EncodeDate(2024, 5, 20));
    item->SetField(date, may);
    EXPECT_EQ(item->GetField(date), may);

    item->SetField(text, QStringLiteral("two\tparts"));
    EXPECT_EQ(item->GetField(text), QStringLiteral("two parts"));
    EXPECT_EQ(item->GetFieldHTML(text), PlainTextToHTML(QStringLiteral("two parts")));
    EXPECT_EQ(item->GetFieldByID(list->Fields().Get(text)->idField()), QStringLiteral("two parts"));
    // Reading outside the definitions gives an empty string at either end, and so does an unknown
    // field id. Writing past the end is stricter, as the next test shows.
    EXPECT_EQ(item->GetField(-1), QString());
    EXPECT_EQ(item->GetField(list->Fields().Count()), QString());
    EXPECT_EQ(item->GetFieldByID(424242), QString());
}

// Index 1 is the first one past the single definition. The error must come before the item is
// marked or its value lists grow, or a failed call would leave something to store.
TEST_F(BaseTaskDBTest, aValueBeyondTheDefinitionsIsARangeErrorThatWritesNothing) {
    auto list = List(itToDo);
    AddField(*list, QStringLiteral("Note"), ftText);
    list->Fields().Store(false);
    const qint64 id = InsertToDo(QStringLiteral("Clean"), Day, Day + 1);
    list->Load(QString::number(id));
    TBaseTask* item = list->Get(0);
    ASSERT_FALSE(item->Modified());
    EXPECT_THROW(item->SetField(1, QStringLiteral("x")), EListError);
    EXPECT_THROW(item->SetFieldHTML(7, QStringLiteral("x")), EListError);
    EXPECT_FALSE(item->Modified());
    EXPECT_TRUE(item->FieldValues().isEmpty());
    EXPECT_TRUE(item->FieldValuesHTML().isEmpty());
    // A negative index is no change at all.
    item->SetField(-1, QStringLiteral("x"));
    EXPECT_FALSE(item->Modified());
}

TEST_F(BaseTaskDBTest, fieldDataIsSplitAtAThousandBytesAndReadsBack) {
    auto list = List(itToDo);
    const qsizetype note = AddField(*list, QStringLiteral("Note"), ftText);
    const qsizetype due = AddField(*list, QStringLiteral("Due"), ftDate);
    list->Fields().Store(false);
    TBaseTask* item = list->AddNew(itToDo);
    item->SetTitle(QStringLiteral("Long"));
    // Longer than one column takes. The first 1000 bytes go to FieldsData and the rest, at least
    // 500 bytes of this text, to FieldsData2.
    const QString longText(1500, QLatin1Char('w'));
    item->SetField(note, longText);
    const QString may = ContactDateToStr(TDateTime::EncodeDate(2024, 5, 20));
    item->SetField(due, may);
    item->Store(false);
    EXPECT_EQ(
        DB->ReadFieldAsInteger(QStringLiteral("select char_length(FieldsData) from ToDos where idToDo=:P0"),
                               item->idItem()),
        1000);
    EXPECT_GT(
        DB->ReadFieldAsInteger(QStringLiteral("select char_length(FieldsData2) from ToDos where idToDo=:P0"),
                               item->idItem()),
        0);

    // A new list has to join both columns before it parses them; a record cut at the border would
    // lose the text or the date.
    auto loaded = List(itToDo);
    loaded->Load(QString::number(item->idItem()));
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->Get(0)->GetField(note), longText);
    EXPECT_EQ(loaded->Get(0)->GetField(due), may);
    // The date travels as its day number.
    const QByteArray data = loaded->Get(0)->GetFieldsText();
    // Stored as a number, the date does not depend on the display format in use when it was
    // written.
    EXPECT_TRUE(data.contains(QByteArray::number(qint64(TDateTime::EncodeDate(2024, 5, 20).Value()))));
    // Loading and writing again gives identical bytes, so an unchanged item has unchanged field
    // data.
    EXPECT_EQ(data, item->GetFieldsText());
}

TEST_F(BaseTaskDBTest, fieldDataOfAnotherKindIsKeptRawAndNotParsed) {
    auto todos = List(itToDo);
    AddField(*todos, QStringLiteral("Note"), ftText);
    todos->Fields().Store(false);
    QByteArray raw;
    // A well-formed record for a real to-do field, so it would parse if the list tried. What stops
    // it is that the list's own definitions are those of events.
    AppendFieldDataRecord(raw, todos->Fields().Get(0)->idField(), QStringLiteral("value"));
    const qint64 id = InsertToDo(QStringLiteral("Foreign"), Day, Day + 1, 1, raw);

    // A mixed list whose kind is events holds the to-do.
    auto mixed = List(itTask);
    mixed->Load(QString::number(id), EventsAndToDos);
    ASSERT_EQ(mixed->Count(), 1);
    TBaseTask* todo = mixed->Get(0);
    EXPECT_NE(dynamic_cast<TTestToDo*>(todo), nullptr);
    EXPECT_EQ(todo->GetFieldsText(), raw);
    EXPECT_TRUE(todo->FieldValues().isEmpty());
    // Setting works the same way: bytes that form no record are accepted and returned as given,
    // since this list has no means to judge them.
    todo->SetFieldsText(QByteArrayLiteral("garbage"));
    EXPECT_EQ(todo->GetFieldsText(), QByteArrayLiteral("garbage"));
}

// --- Colours and calendars -------------------------------------------------------------------

TEST_F(BaseTaskDBTest, theColourComesFromTheCategoryOrTheCalendar) {
    Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                        "(150,'1.1.2020','Work',255,0)"));
    const qint64 withCategory = InsertEvent(QStringLiteral("Coloured"), Day, Day + 1, -1, 0, 0, 150);
    const qint64 plain = InsertEvent(QStringLiteral("Plain"), Day, Day + 1);
    auto list = List();
    // The order of the identifiers decides the order in the list, so index 0 is the event with the
    // category.
    list->Load(QString::number(withCategory) + u',' + QString::number(plain));
    ASSERT_EQ(list->Count(), 2);
    TBaseTask* coloured = list->Get(0);
    TBaseTask* uncoloured = list->Get(1);
    EXPECT_EQ(coloured->Category().GetName(), QStringLiteral("Work"));

    // Setting 0 takes the colour from the category and 1 from the calendar. An event needs the
    // matching source: without a category, or without a calendar list, a fixed value stands in.
    Settings::Tasks::DisplCat = 0;
    EXPECT_EQ(coloured->Color(), 255);
    // No category: the empty category's colour.
    EXPECT_EQ(uncoloured->Color(), CategoryNoColor);
    Settings::Tasks::DisplCat = 1;
    // No calendar list: no colour.
    EXPECT_EQ(coloured->Color(), 0x1FFFFFFF);
    TCalendarList calendars(*DB);
    calendars.Load(QString::number(Calendar));
    // The items only know the number of their calendar. Handing over the list lets them look it
    // up, and the same event now gives the colour from the calendar row, 3368703.
    list->SetCalendars(&calendars);
    EXPECT_EQ(coloured->Color(), 3368703);
    EXPECT_FALSE(coloured->CalendarReadOnly());
    list->SetCalendars(nullptr);

    // To-dos follow their own setting.
    Settings::ToDos::DisplCat = 0;
    auto todos = List(itToDo);
    TBaseTask* todo = todos->AddNew(itToDo);
    todo->Category().SetidCategory(150);
    todo->Category().SetColor(4660);
    EXPECT_EQ(todo->Color(), 4660);
}

// The lock comes from outside the item: a subscribed calendar or a subscribed category makes it
// read-only, although nothing in the item itself was set.
TEST_F(BaseTaskDBTest, aReadOnlyCalendarOrCategoryMakesTheItemReadOnly) {
    const qint64 id = InsertEvent(QStringLiteral("Feed"), Day, Day + 1);
    auto list = List();
    list->Load(QString::number(id));
    TCalendarList calendars(*DB);
    calendars.Load(QString::number(Calendar));
    list->SetCalendars(&calendars);
    TBaseTask* item = list->Get(0);
    calendars.Get(0)->SetCalendarType(ctSubscription);
    // The cached calendar is the same object: its kind counts at once.
    EXPECT_TRUE(item->CalendarReadOnly());
    EXPECT_TRUE(item->GetNetworkReadOnly());
    EXPECT_TRUE(item->GetStatusReadOnly());
    // A lock inherited from the calendar shows no access image; the images belong to the item's
    // own state.
    EXPECT_EQ(item->GetAccessImageIndex(false), -1);
    // The setter does nothing on a read-only item and raises no error, so a caller has to ask for
    // the state beforehand.
    item->SetTitle(QStringLiteral("changed"));
    EXPECT_EQ(item->Subject(), QStringLiteral("Feed"));
    EXPECT_FALSE(item->Modified());
    calendars.Get(0)->SetCalendarType(ctTasks);
    EXPECT_FALSE(item->GetNetworkReadOnly());
    item->Category().SetCategoryType(ctSubscriptionCat);
    EXPECT_TRUE(item->GetNetworkReadOnly());
}

// The image depends on the combination: 34 for private, 2 for read-only, 3 for both together, and
// 16 for an item with children. An open item without children has -1.
TEST_F(BaseTaskDBTest, accessImagesOfPrivateReadOnlyAndParentItems) {
    auto list = List();
    TBaseTask* open = list->AddNew(itTask);
    EXPECT_EQ(open->GetAccessImageIndex(false), -1);
    TBaseTask* secret = list->AddNew(itTask);
    secret->SetStatus(isPrivate);
    EXPECT_EQ(secret->GetAccessImageIndex(false), 34);
    secret->SetStatusReadOnly(true);
    EXPECT_EQ(secret->GetAccessImageIndex(false), 3);
    TBaseTask* frozen = list->AddNew(itTask);
    frozen->SetStatusReadOnly(true);
    EXPECT_EQ(frozen->GetAccessImageIndex(false), 2);
    TBaseTask* parent = list->AddNew(itTask);
    TBaseTask* child = list->AddNew(itTask);
    // The parent learns of its child through this number and the shared list; nothing is set on
    // the parent itself.
    child->SetidParent(parent->idItem());
    child->SetStatusReadOnly(true);
    EXPECT_EQ(parent->GetAccessImageIndex(false), 16);
    // The argument leaves out the parent image, and as no other state applies here nothing
    // remains.
    EXPECT_EQ(parent->GetAccessImageIndex(true), -1);
}

// Items cache the calendar they found, so a task list listens to its calendar list and forgets
// calendars that go away. Two lists share one calendar list here, next to a listener of the test's
// own, to show that releasing one set of hooks leaves the others working.
TEST_F(BaseTaskDBTest, theCalendarListsHooksAreReleasedWithTheTaskList) {
    const qint64 id = InsertEvent(QStringLiteral("Hooked"), Day, Day + 1);
    TCalendarList calendars(*DB);
    int foreignClears = 0;
    // Counts clears only. The loads and the single deletion below do not add to it, which is why
    // it ends at 2.
    const TListenerHandle clearHook2 = calendars.OnClear.Connect([&foreignClears](TVexaItemList&) { ++foreignClears; });
    calendars.Load(QString::number(Calendar));
    {
        auto first = List();
        auto second = List();
        first->Load(QString::number(id));
        second->Load(QString::number(id));
        first->SetCalendars(&calendars);
        second->SetCalendars(&calendars);
        ASSERT_EQ(first->Get(0)->Calendar(), calendars.Get(0));
        ASSERT_EQ(second->Get(0)->Calendar(), calendars.Get(0));

        // Clearing the calendars drops every cached one; a fresh load is found again.
        calendars.Clear();
        EXPECT_EQ(foreignClears, 1);
        EXPECT_EQ(first->Get(0)->Calendar(), nullptr);
        // The new object has another address but the same number, and both lists find it again by
        // that number.
        calendars.Load(QString::number(Calendar));
        EXPECT_EQ(first->Get(0)->Calendar(), calendars.Get(0));
        EXPECT_EQ(second->Get(0)->Calendar(), calendars.Get(0));

        // The first list goes; the second still hears of deletions.
        first.reset();
        TCalendar* doomed = calendars.Get(0);
        calendars.DeleteItem(doomed, false, false);
        EXPECT_EQ(second->Get(0)->Calendar(), nullptr);

        // Another calendar list releases this one.
        TCalendarList other(*DB);
        // Switching lists moves the hooks: they leave the old calendar list and go to the new one.
        second->SetCalendars(&other);
        EXPECT_EQ(second->Calendars(), &other);
        // The other list is destroyed before the second task list at the end of this block, so it
        // is let go first and must be left without listeners.
        second->SetCalendars(nullptr);
        EXPECT_FALSE(bool(other.OnDelete));
    }
    // No hook of a freed list is left; the foreign one still runs.
    EXPECT_FALSE(bool(calendars.OnDelete));
    calendars.Load(QString::number(Calendar));
    calendars.AddNew();
    calendars.Clear();
    EXPECT_EQ(foreignClears, 2);
}

// --- Loads -----------------------------------------------------------------------------------

TEST_F(BaseTaskDBTest, aMixedLoadByIdsAddsEachKindAndSkipsPrivateRows) {
    const qint64 event = InsertEvent(QStringLiteral("Event"), Day, Day + 1);
    const qint64 hidden = InsertEvent(QStringLiteral("Hidden"), Day, Day + 1, 0);
    const qint64 todo = InsertToDo(QStringLiteral("To-do"), Day, Day + 1);
    const qint64 unscheduled = InsertToDo(QStringLiteral("Unscheduled"), Day, Day + 1, 0);
    // Five entries for two results: the private event, the to-do kept out of the schedule and the
    // text that is no number are all passed over without an error.
    const QString ids = QStringList{QString::number(todo), QString::number(hidden), QString::number(event),
                                    QString::number(unscheduled), QStringLiteral("junk")}
                            .join(u',');
    // A mixed list has no selection: the statements stand without one.
    auto mixed = List();
    // A selection would be put into the statement of each kind. This check makes sure the test
    // covers the form without one.
    ASSERT_TRUE(mixed->FSelectStr.isEmpty());
    mixed->SetLoadPrivate(false);
    mixed->Load(ids, EventsAndToDos);
    ASSERT_EQ(mixed->Count(), 2);
    EXPECT_NE(dynamic_cast<TTestEvent*>(mixed->FindItem(event)), nullptr);
    EXPECT_NE(dynamic_cast<TTestToDo*>(mixed->FindItem(todo)), nullptr);
    EXPECT_EQ(mixed->FindItem(hidden), nullptr);

    // Appended, not replaced; private rows come when the list loads them.
    mixed->SetLoadPrivate(true);
    // Loading by ids and kinds adds to what is there, so the count goes from 2 to 3. An empty list
    // of ids adds nothing and must not turn into a load of everything.
    mixed->Load(QString::number(hidden), ItemTypeSetOf(itTask));
    EXPECT_EQ(mixed->Count(), 3);
    mixed->Load(QString(), EventsAndToDos);
    EXPECT_EQ(mixed->Count(), 3);

    // The load by ids of the list's own kind keeps the order of the ids,
    // with or without a selection.
    auto events = List();
    // The hidden row was created second but is asked for first, and comes first.
    events->Load(QString::number(hidden) + u',' + QString::number(event));
    EXPECT_EQ(Titles(*events), (QStringList{QStringLiteral("Hidden"), QStringLiteral("Event")}));
    auto live = List();
    // Both rows have status 0, so the selection lets both through and only the setting for private
    // rows removes one. The two conditions must work together.
    live->FSelectStr = QStringLiteral("Status=0");
    live->SetLoadPrivate(false);
    live->Load(QString::number(hidden) + u',' + QString::number(event));
    EXPECT_EQ(Titles(*live), QStringList{QStringLiteral("Event")});
}

// The period runs from Day up to but not including Day + 1. The overnight event from noon to one
// o'clock reaches into it and counts. An event ending exactly at the start is out, but one that
// both starts and ends there is in, since it would otherwise belong to no day. One starting at the
// end belongs to the next period.
TEST_F(BaseTaskDBTest, thePeriodLoadTakesItsBoundaryEventsAsTheirTimesSay) {
    InsertEvent(QStringLiteral("overnight"), Day - 0.5, Day + 1.0 / 24);
    InsertEvent(QStringLiteral("zero at start"), Day, Day);
    InsertEvent(QStringLiteral("ends at start"), Day - 0.25, Day);
    InsertEvent(QStringLiteral("starts at end"), Day + 1, Day + 1.5);
    InsertEvent(QStringLiteral("inside"), Day + 0.5, Day + 0.6);
    // Has no end, so it stays open and falls into every later period, here five days after its
    // start.
    InsertToDo(QStringLiteral("open to-do"), Day - 5, TDateTime(0));
    InsertToDo(QStringLiteral("due to-do"), Day - 1, Day + 0.5);
    InsertToDo(QStringLiteral("done before"), Day - 3, Day - 2);
    InsertToDo(QStringLiteral("not scheduled"), Day - 1, Day + 0.5, 0);

    auto list = List();
    list->LoadTimeInterval(Day, Day + 1, ItemTypeSetOf(itTask));
    // Sorted because only the set of titles matters here, not the order of the load.
    QStringList titles = Titles(*list);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("inside"), QStringLiteral("overnight"),
                                   QStringLiteral("zero at start")}));

    // Replaces the result of the load before; if it added to it, the three events would appear
    // twice.
    list->LoadTimeInterval(Day, Day + 1, EventsAndToDos);
    titles = Titles(*list);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("due to-do"), QStringLiteral("inside"),
                                   QStringLiteral("open to-do"), QStringLiteral("overnight"),
                                   QStringLiteral("zero at start")}));

    // A period that ends before it starts loads nothing.
    list->LoadTimeInterval(Day + 1, Day, EventsAndToDos);
    EXPECT_EQ(list->Count(), 0);

    // Everything live, scheduled to-dos only.
    list->Load(EventsAndToDos);
    // All five events and the three scheduled to-dos, with no period to limit them.
    EXPECT_EQ(list->Count(), 8);
}

TEST_F(BaseTaskDBTest, loadingChildrenEndsOnLoopedParentsAndOnASeriesMaster) {
    const qint64 master = NewItemID(itTask);
    // The first event of a series is its own parent, so the search for children finds the master
    // itself. A recursive load that did not notice would go round forever.
    InsertEvent(QStringLiteral("master"), Day, Day + 0.1, -1, master, master);
    InsertEvent(QStringLiteral("second"), Day + 1, Day + 1.1, -1, master);
    InsertEvent(QStringLiteral("third"), Day + 2, Day + 2.1, -1, master);
    const qint64 a = NewItemID(itTask);
    const qint64 b = NewItemID(itTask);
    InsertEvent(QStringLiteral("a"), Day, Day + 0.1, -1, b, a);
    InsertEvent(QStringLiteral("b"), Day + 1, Day + 1.1, -1, a, b);

    auto list = List();
    // With 0 nothing is left out, and the master appears once, as one of its own children.
    list->LoadChilds(master, 0, true);
    EXPECT_EQ(Titles(*list),
              (QStringList{QStringLiteral("master"), QStringLiteral("second"), QStringLiteral("third")}));
    auto occurrences = List();
    // The second argument names an item to leave out; with the master's number only the later
    // occurrences remain.
    occurrences->LoadChilds(master, master, true);
    EXPECT_EQ(Titles(*occurrences), (QStringList{QStringLiteral("second"), QStringLiteral("third")}));

    auto looped = List();
    // a and b are each other's parent. From a the load finds b, from b it finds a, and it stops
    // there because b is already in the list.
    looped->LoadChilds(a, 0, true);
    EXPECT_EQ(Titles(*looped), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Not recursive: one level.
    auto flat = List();
    flat->LoadChilds(a, 0, false);
    EXPECT_EQ(Titles(*flat), QStringList{QStringLiteral("b")});
}

// --- Reminders -------------------------------------------------------------------------------

TEST_F(BaseTaskDBTest, theSingleReminderFollowsTheEntryChangedLastAndClearingZeroesIt) {
    auto list = List();
    int before = 0;
    const TListenerHandle beforeChangeHook3 = list->OnBeforeChange.Connect([&before](TVexaItem&) { ++before; });
    TBaseTask* item = list->AddNew(itTask);
    item->SetTitle(QStringLiteral("Remind me"));
    item->SetStartTime(Day + 0.5);
    item->SetEndTime(Day + 0.6);
    TReminderList& reminders = item->Reminders();
    ASSERT_EQ(reminders.Count(), 0);
    reminders.AddNew()->SetTime(Day + 0.25);
    reminders.AddNew()->SetTime(Day + 0.4);
    EXPECT_EQ(item->Reminder().Time().Value(), Day + 0.4);
    // Changing only the message of the first entry moves the single reminder back from 0.4 to 0.25
    // and brings the message along.
    reminders.Get(0)->SetMessageText(QStringLiteral("first"));
    EXPECT_EQ(item->Reminder().Time().Value(), Day + 0.25);
    EXPECT_EQ(item->Reminder().MessageText(), QStringLiteral("first"));
    // Reminder changes stamp the item without its before-change event.
    const int beforeCount = before;
    reminders.Get(1)->SetSoundType(2);
    EXPECT_EQ(before, beforeCount);
    EXPECT_TRUE(item->Modified());
    item->Store(false);

    auto loaded = List();
    loaded->Load(QString::number(item->idItem()));
    TBaseTask* again = loaded->Get(0);
    // After a load the single reminder is the first entry again, although the second one was the
    // last to be changed before the store.
    EXPECT_EQ(again->Reminder().Time().Value(), Day + 0.25);
    ASSERT_EQ(again->Reminders().Count(), 2);
    // The list is built when it is first asked for; doing so must not count as a change.
    EXPECT_FALSE(again->Modified());
    EXPECT_EQ(again->Reminders().Get(0)->idReminder(), again->Reminder().idReminder());
    again->Reminders().Clear();
    EXPECT_TRUE(again->Reminder().Time().IsEmpty());
    EXPECT_TRUE(again->Modified());
    // The store has to delete the rows of the cleared list, not just write an empty reminder, so
    // the table is counted directly.
    again->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"),
                                     item->idItem()),
              0);
}

TEST_F(BaseTaskDBTest, completingAnItemDropsItsReminders) {
    auto list = List();
    TBaseTask* item = list->AddNew(itTask);
    item->Reminders().AddNew()->SetTime(Day + 0.25);
    ASSERT_FALSE(item->Reminder().Time().IsEmpty());
    // A finished item should not ring any more. The reminder is emptied and marked as changed in
    // the same step.
    item->SetCompletion(100);
    EXPECT_TRUE(item->Reminder().Time().IsEmpty());
    EXPECT_TRUE(item->Reminder().Modified());
    EXPECT_FALSE(item->HasReminders());
    // Rebuilt on next use: a new item has none.
    EXPECT_EQ(item->Reminders().Count(), 0);
}

// --- Copies and records ------------------------------------------------------------------------

// An event with something in every part of its record.
TBaseTask* BaseTaskFullEvent(TTestTaskList& list, qsizetype field) {
    TBaseTask* item = list.AddNew(itTask);
    item->SetTitle(QStringLiteral("Review"));
    item->SetTextHTML(QStringLiteral("<b>Agenda</b>"));
    item->SetStartTime(TDateTime::Encode(2024, 5, 10, 14, 0));
    item->SetEndTime(TDateTime::Encode(2024, 5, 10, 15, 30));
    item->SetLocation(QStringLiteral("Room 4"));
    item->SetPriority(2);
    item->SetCompletion(40);
    // Bars and quotes could be mistaken for separators in the field data, so the value contains
    // both.
    item->SetField(field, QStringLiteral("Notes | with a \"bar\""));
    item->SetOrganizerName(QStringLiteral("Olga"));
    item->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    item->Category().SetidCategory(150);
    item->Category().SetName(QStringLiteral("Work"));
    item->Category().SetColor(255);
    item->Reminders().AddNew()->SetTime(TDateTime::Encode(2024, 5, 10, 13, 45));
    TParticipant* p = item->Participants().AddNew();
    p->SetName(QStringLiteral("Ann"));
    p->SetEmail(QStringLiteral("ann@example.org"));
    p->SetStatus(tpsAccepted);
    return item;
}

TEST_F(BaseTaskDBTest, theItemRecordRoundTripsAndADamagedOneChangesNothing) {
    auto list = List();
    const qsizetype field = AddField(*list, QStringLiteral("Note"), ftText);
    TBaseTask* source = BaseTaskFullEvent(*list, field);
    TMemoryStream stream;
    stream.WriteInt32(77); // emptied by the writer
    StoreItemToStream(source, &stream);

    auto other = List();
    // The record holds the field's value but the list must know the field, so the target gets a
    // definition under the same name and at the same index.
    AddField(*other, QStringLiteral("Note"), ftText);
    TBaseTask* copy = other->AddNew(itTask);
    // A new item may already be marked as changed. Clearing the mark makes sure that the last
    // check of this block sees the effect of the load.
    copy->SetModified(false);
    // No rewind is needed here, unlike for the list record below. The identifier is taken over
    // too, so the result stands for the same item.
    LoadItemFromStream(copy, &stream);
    EXPECT_EQ(copy->idItem(), source->idItem());
    EXPECT_EQ(copy->Subject(), QStringLiteral("Review"));
    EXPECT_EQ(copy->TextHTML(), QStringLiteral("<b>Agenda</b>"));
    EXPECT_EQ(copy->Text(), source->Text());
    EXPECT_EQ(copy->StartTime().Value(), source->StartTime().Value());
    EXPECT_EQ(copy->EndTime().Value(), source->EndTime().Value());
    EXPECT_EQ(copy->Location(), QStringLiteral("Room 4"));
    EXPECT_EQ(copy->Priority(), 2);
    EXPECT_EQ(copy->Completion(), 40);
    EXPECT_EQ(copy->FieldValues(), source->FieldValues());
    EXPECT_EQ(copy->FieldValuesHTML(), source->FieldValuesHTML());
    EXPECT_EQ(copy->OrganizerName(), QStringLiteral("Olga"));
    EXPECT_EQ(copy->OrganizerEMail(), QStringLiteral("olga@example.org"));
    EXPECT_FALSE(copy->OrganizerCancelled());
    EXPECT_EQ(copy->Category().idCategory(), 150);
    EXPECT_EQ(copy->Category().GetName(), QStringLiteral("Work"));
    EXPECT_EQ(copy->Category().Color(), 255);
    ASSERT_EQ(copy->Reminders().Count(), 1);
    EXPECT_EQ(copy->Reminders().Get(0)->Time().Value(), TDateTime::Encode(2024, 5, 10, 13, 45).Value());
    EXPECT_EQ(copy->Reminder().Time().Value(), TDateTime::Encode(2024, 5, 10, 13, 45).Value());
    ASSERT_EQ(copy->Participants().Count(), 1);
    EXPECT_EQ(copy->Participants().Get(0)->Email(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(copy->Participants().Get(0)->Status(), tpsAccepted);
    EXPECT_TRUE(copy->Modified());

    // Every cut of the record is refused before anything is applied.
    const QByteArray whole = stream.Data();
    // Cuts run from an empty stream to just short of the whole, in steps of 3. Wherever the record
    // ends, the load must have read all of it before it touches the target; otherwise the late
    // cuts would leave a new title with old participants.
    for (qsizetype cut = 0; cut < whole.size(); cut += 3) {
        TBaseTask* target = other->AddNew(itTask);
        target->SetTitle(QStringLiteral("kept"));
        TMemoryStream part(whole.left(cut));
        EXPECT_THROW(LoadItemFromStream(target, &part), EStreamError) << cut;
        EXPECT_EQ(target->Subject(), QStringLiteral("kept")) << cut;
        EXPECT_TRUE(target->FieldValues().isEmpty()) << cut;
        EXPECT_EQ(target->Participants().Count(), 0) << cut;
        EXPECT_TRUE(target->Reminder().Time().IsEmpty()) << cut;
    }
}

TEST_F(BaseTaskDBTest, theListRecordRoundTripsAndRefusesUnknownKinds) {
    auto list = List();
    const qsizetype field = AddField(*list, QStringLiteral("Note"), ftText);
    BaseTaskFullEvent(*list, field);
    // An item of the other kind in a list of events: the record has to say for each item which
    // class to create.
    TBaseTask* todo = list->AddNew(itToDo);
    todo->SetTitle(QStringLiteral("Buy paper"));
    TMemoryStream stream;
    list->StoreToStream(stream);

    auto copy = List();
    stream.SetPosition(0);
    copy->LoadFromStream(stream);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_NE(dynamic_cast<TTestEvent*>(copy->Get(0)), nullptr);
    EXPECT_NE(dynamic_cast<TTestToDo*>(copy->Get(1)), nullptr);
    EXPECT_EQ(copy->Get(1)->Title(), QStringLiteral("Buy paper"));
    // The new list had no definitions. They travel at the front of the record, so the values that
    // follow have fields to belong to.
    ASSERT_EQ(copy->Fields().Count(), 1);
    EXPECT_EQ(copy->Fields().Get(0)->GetName(), QStringLiteral("Note"));
    EXPECT_EQ(copy->Get(0)->GetField(0), list->Get(0)->GetField(0));

    // The kind byte of the first item: after the definitions and the count.
    TMemoryStream fieldsOnly;
    list->Fields().StoreToStream(fieldsOnly);
    QByteArray damaged = stream.Data();
    // The definitions are written alone to learn their length; four bytes of count follow, and
    // then the kind of the first item. A note is a valid item kind elsewhere, but not one this
    // list can hold.
    damaged[fieldsOnly.Size() + 4] = char(itNote);
    auto target = List();
    target->AddNew(itTask)->SetTitle(QStringLiteral("kept"));
    TMemoryStream bad(damaged);
    EXPECT_THROW(target->LoadFromStream(bad), EStreamError);
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(target->Get(0)->Title(), QStringLiteral("kept"));
    // The definitions stand before the bad byte and were readable. That none arrive shows that
    // they too are held back until the whole record has proved good.
    EXPECT_EQ(target->Fields().Count(), 0);

    // Here each kind is valid and only the last five bytes are gone, so the error appears at the
    // very end of reading, after most of the record was fine.
    TMemoryStream cut(stream.Data().left(stream.Size() - 5));
    EXPECT_THROW(target->LoadFromStream(cut), EStreamError);
    EXPECT_EQ(target->Count(), 1);
    EXPECT_EQ(target->Fields().Count(), 0);
}

TEST_F(BaseTaskDBTest, assignCopiesEveryPartAndAddsMissingFieldDefinitions) {
    auto list = List();
    const qsizetype field = AddField(*list, QStringLiteral("Room"), ftText);
    // Never given a value, so copying has no reason to bring its definition along.
    AddField(*list, QStringLiteral("Empty"), ftText);
    TBaseTask* source = BaseTaskFullEvent(*list, field);

    auto other = List();
    TBaseTask* copy = other->AddNew(itTask);
    // With false the copy keeps the identifier it was created with, so it can be stored beside its
    // source. With true, as for the twin below, it takes over the source's identifier and calendar
    // as well.
    copy->Assign(*source, false);
    EXPECT_EQ(copy->Subject(), QStringLiteral("Review"));
    EXPECT_EQ(copy->TextHTML(), QStringLiteral("<b>Agenda</b>"));
    EXPECT_EQ(copy->Location(), QStringLiteral("Room 4"));
    EXPECT_EQ(copy->Priority(), 2);
    EXPECT_EQ(copy->OrganizerEMail(), QStringLiteral("olga@example.org"));
    EXPECT_EQ(copy->Participants().Count(), 1);
    EXPECT_EQ(copy->Reminders().Count(), 1);
    EXPECT_EQ(copy->Category().idCategory(), 150);
    // The field with a value came along as a definition of the other list;
    // the empty one did not.
    ASSERT_EQ(other->Fields().Count(), 1);
    EXPECT_EQ(other->Fields().Get(0)->GetName(), QStringLiteral("Room"));
    // Each list has its own indexes, so a value is followed by its field and not by its position;
    // here it ends up at 0, the only field of the other list.
    EXPECT_EQ(copy->GetField(0), source->GetField(field));
    EXPECT_NE(copy->idItem(), source->idItem());

    TBaseTask* twin = other->AddNew(itTask);
    twin->Assign(*source, true);
    EXPECT_EQ(twin->idItem(), source->idItem());
    EXPECT_EQ(twin->idCalendar(), source->idCalendar());
}

// The record is two strings, first the text to show and then the link. The item has no title, so
// the first line of its text stands in, just as it does on display.
TEST_F(BaseTaskDBTest, theLinkRecordNamesTheTitle) {
    auto list = List();
    TBaseTask* item = list->AddNew(itTask);
    item->SetText(QStringLiteral("From the text\r\nmore"));
    TMemoryStream stream;
    item->StoreLinkToStream(stream);
    stream.SetPosition(0);
    EXPECT_EQ(ReadStringFromStream(stream), QStringLiteral("From the text"));
    EXPECT_EQ(ReadStringFromStream(stream), item->GetLink());
}

} // namespace
