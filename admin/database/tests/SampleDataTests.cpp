// The sample items of a new database on the embedded engine: what each
// step stores, that the whole set is stored or none of it, and that a
// second first run adds nothing.
#include "admin/database/SampleData.h"

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/Trash.h"
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QDate>
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>

namespace {

// Thursday, 29 February 2024, 10:00: the date 240 months back is the 29th too.
const TDateTime SampleNow = TDateTime::Encode(2024, 2, 29, 10, 0);

// Creates the sample items in an embedded database under a fixed clock and fixed texts, then reads
// them back through SQL and the item lists. SetUp fixes the clock and the texts before
// AddSampleData runs, since the stored dates and captions are derived from them. TearDown also
// takes away the step hook, so a failure injected by one test cannot reach the next.
class SampleDataTest : public vexatest::SchemaTest {
protected:
    static void SetUpTestSuite() {
        SchemaTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        SchemaTest::SetUp();
        TDateTime::SetClockForTesting(SampleNow);
        SetLangTexts({{3120, QStringLiteral("F1|F2|F3|F4|f5@mail.example|F6|F7|F8|F9|F10")},
                      {3121, QStringLiteral("C21|C22|C23|C24|c25@mail.example")},
                      {3122, QStringLiteral("Notes")},
                      {3123, QStringLiteral("Group A")},
                      {3125, QStringLiteral("Group B")},
                      {3109, QStringLiteral("<a href=\"%s\">one</a> and <a href=\"%s\">two</a>")},
                      {3147, QStringLiteral("See <a href=\"%s\">note</a>")},
                      {3146, QStringLiteral("Parent to-do")},
                      {3160, QStringLiteral("Note A")},
                      {3163, QStringLiteral("Note B")},
                      {3164, QStringLiteral("Second tree")},
                      {3112, QStringLiteral("Every three days")}});
    }
    void TearDown() override {
        SetSampleDataStepHook(nullptr);
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
        SchemaTest::TearDown();
    }
    int Count(const QString& SQL) const { return DB->ReadFieldAsInteger(SQL); }
    // Counts the six kinds that the sample set is made of, given as one bit per kind. The tests
    // use the total to tell a complete set from an empty database.
    int ItemCount() const {
        const TItemTypeSet kinds = (1u << itContact) | (1u << itContGroup) | (1u << itNote) | (1u << itNoteTab) |
                                   (1u << itTask) | (1u << itToDo);
        return CountItems(*DB, kinds, true, true);
    }
};

TEST_F(SampleDataTest, aFreshDatabaseGetsOneOfEveryKind) {
    ASSERT_EQ(ItemCount(), 0);
    AddSampleData(*DB);
    // A series master is its own parent, and single events have parent 0. The condition on TASKS
    // therefore counts a series once, however many occurrences it has stored. The last query finds
    // the one group that lies inside the other.
    struct TCase {
        const char* SQL;
        int Rows;
    } cases[] = {
        {"select count(*) from CONTACTS where STATUS=0", 1},
        {"select count(*) from GROUPS where STATUS=0", 2},
        {"select count(*) from NOTES where STATUS=0", 2},
        {"select count(*) from NOTETABS where STATUS=0", 2},
        {"select count(*) from TODOS where STATUS=0", 4},
        // The six events and the series of the contact's yearly date.
        {"select count(*) from TASKS where STATUS=0 and (IDPARENT=0 or IDPARENT=IDTASK)", 7},
        {"select count(*) from GROUPS g join GROUPS p on p.IDCONTACT=g.IDPARENT", 1},
    };
    for (const TCase& c : cases) EXPECT_EQ(Count(QString::fromLatin1(c.SQL)), c.Rows) << c.SQL;
}

TEST_F(SampleDataTest, theContactsDateIs240MonthsBack) {
    AddSampleData(*DB);
    TContactList contacts(*DB);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    // 240 months are 20 years, and 2004 is a leap year like 2024, so the 29th exists and the day
    // is not moved.
    EXPECT_EQ(contacts.Get(0)->GetFieldByID(15), DateToStr(TDateTime::EncodeDate(2004, 2, 29)));
    EXPECT_EQ(contacts.Get(0)->GetFieldByID(1), QStringLiteral("F1"));
    EXPECT_EQ(contacts.Get(0)->GetFieldByID(25), QStringLiteral("c25@mail.example"));
}

TEST_F(SampleDataTest, theRepeatingEventRunsEveryThreeDaysUntilDay20) {
    AddSampleData(*DB);
    // The series master starts at 08:30 today (event 6 at that time repeats not).
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
        "select t.STARTTIME from TASKS t where t.IDPARENT in (select IDTASK from TASKS where IDPARENT=IDTASK and "
        "STARTTIME=:P0) and t.STATUS=0 order by t.STARTTIME"));
    // 8.5 / 24 of a day is 08:30. The inner query finds the master by this exact start time and by
    // being its own parent, which leaves out a single event at the same hour.
    q.Params()[0].SetAsDateTime(TDateTime(TDateTime::Today().Value() + 8.5 / 24));
    q.ExecQuery();
    QList<int> days;
    while (!q.Eof()) {
        // The start lies at 08:30, so the difference for the second occurrence is about 3.35 days;
        // rounding down gives the day number 3. The series stops at 18 because the next step, 21,
        // would pass day 20.
        days << int(std::floor(q.Fields(0).AsDateTime().Value() - TDateTime::Today().Value()));
        q.Next();
    }
    q.Close();
    EXPECT_EQ(days, (QList<int>{0, 3, 6, 9, 12, 15, 18}));
}

TEST_F(SampleDataTest, theLinksOfEvent6AndToDo4ReachTheContactAndNoteA) {
    AddSampleData(*DB);
    TContactList contacts(*DB);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    const QString contactLink = contacts.Get(0)->GetLink();
    TNoteList notes(*DB);
    notes.LoadAll();
    QString noteLink;
    for (qsizetype i = 0; i < notes.Count(); ++i)
        if (notes.Get(i)->Subject() == QStringLiteral("Note A")) noteLink = notes.Get(i)->GetLink();
    ASSERT_FALSE(noteLink.isEmpty());
    TTaskList events(*DB);
    events.LoadAll();
    QString text;
    for (qsizetype i = 0; i < events.Count(); ++i)
        if (events.Get(i)->TextHTML().contains(QStringLiteral("two</a>"))) text = events.Get(i)->TextHTML();
    // The event's text has two link places and both must lead to the contact, hence two hits in a
    // single text.
    EXPECT_EQ(text.count(contactLink), 2) << text.toStdString();
    TToDoList todos(*DB);
    todos.LoadAll();
    int linked = 0;
    for (qsizetype i = 0; i < todos.Count(); ++i)
        if (todos.Get(i)->TitleHTML().contains(noteLink)) ++linked;
    EXPECT_EQ(linked, 1);
}

TEST_F(SampleDataTest, theTasksModuleOpensAsATreeWithToDo4UnderToDo3) {
    AddSampleData(*DB);
    TToDoView view(*DB, 3);
    view.Load(0);
    EXPECT_EQ(view.ViewMode(), 1);
    TToDoList todos(*DB);
    todos.LoadAll();
    // The two start values differ on purpose: if neither to-do were found, the comparison at the
    // end would still fail.
    qint64 parent = 0, childParent = -1;
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        if (todos.Get(i)->Subject() == QStringLiteral("Parent to-do")) parent = todos.Get(i)->idItem();
        if (todos.Get(i)->TitleHTML().contains(QStringLiteral("See "))) childParent = todos.Get(i)->idParent();
    }
    EXPECT_NE(parent, 0);
    EXPECT_EQ(childParent, parent);
}

TEST_F(SampleDataTest, aFailureInTheEventsStepLeavesNoSampleItem) {
    // The exception comes at step 5, when earlier steps have already stored items. A count of 0
    // afterwards shows that those were rolled back as well, and the second call shows that a
    // failed run does not stop a later one from adding the set.
    SetSampleDataStepHook([](int Step) {
        if (Step == 5) throw EVexaError(QStringLiteral("injected"));
    });
    EXPECT_THROW(AddSampleData(*DB), EVexaError);
    EXPECT_EQ(ItemCount(), 0);
    SetSampleDataStepHook(nullptr);
    AddSampleData(*DB);
    EXPECT_GT(ItemCount(), 0);
}

TEST_F(SampleDataTest, aSecondCallAddsNothing) {
    AddSampleData(*DB);
    const int first = ItemCount();
    AddSampleData(*DB);
    EXPECT_EQ(ItemCount(), first);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from CONTACTS")), 1);
}

} // namespace
