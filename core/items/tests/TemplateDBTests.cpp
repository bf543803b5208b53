// Templates in a fresh program database: loading by kind in index order,
// the shortcut's round trip, unchanged stores writing nothing, deleting,
// over-long names failing as a whole, and applying templates of other copies.
#include "core/db/DB.h"
#include "core/items/Template.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Adds a count of the stored templates and a helper for new ones to the base fixture's database.
// Tests that compare with the count rely on TEMPLATES starting empty and on their own rows being
// its only ones.
class TemplateDBTest : public ItemDBTest {
protected:
    qint64 Rows() { return Int(QStringLiteral("select count(*) from TEMPLATES")); }
    // The kind is set first because later setters depend on it: a canned response ignores
    // SetDefault and the other kinds ignore a shortcut. The pointer is returned so a test can go
    // on setting fields before the list is stored.
    TTemplate* Add(TTemplateList& list, TTemplateType type, const QString& name) {
        TTemplate* t = list.AddNew();
        t->SetTemplateType(type);
        t->SetName(name);
        return t;
    }
};

TEST_F(TemplateDBTest, loadByKindComesInIndexOrderAndKeepsShortcuts) {
    {
        TTemplateList list(*DB);
        // The indexes 7, 2 and 5 differ from the order of adding, so the sequence checked after
        // loading can come only from the stored index.
        Add(list, ttToDo, QStringLiteral("third"))->SetIndex(7);
        Add(list, ttCannedResponse, QStringLiteral("thanks"))->SetCannedResponseShortcut(16449);
        Add(list, ttToDo, QStringLiteral("first"))->SetIndex(2);
        TTemplate* second = Add(list, ttToDo, QStringLiteral("second"));
        second->SetIndex(5);
        second->SetDefault(true);
        second->SetText({QStringLiteral("Priority=2"), QStringLiteral("Title=Call")});
        Add(list, ttCannedResponse, QStringLiteral("none"));
        list.Store(false);
        // Storing the list must clear the flag on each template, or the next store would write the
        // rows again.
        for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_FALSE(list[i]->Modified());
    }
    // A shortcut shares the signed 16-bit TemplateDefault column and is stored less 32768: 16449 -
    // 32768 = -16319.
    EXPECT_EQ(Int(QStringLiteral("select TemplateDefault from TEMPLATES where Name='thanks'")), -16319);
    EXPECT_EQ(Int(QStringLiteral("select TemplateDefault from TEMPLATES where Name='none'")), 0);

    // The list that wrote the rows is gone with its block, so everything checked from here on was
    // read from the database.
    TTemplateList list(*DB);
    list.Load(ttToDo);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Name(), QStringLiteral("first"));
    EXPECT_EQ(list[1]->Name(), QStringLiteral("second"));
    EXPECT_EQ(list[2]->Name(), QStringLiteral("third"));
    EXPECT_TRUE(list[1]->Default());
    EXPECT_FALSE(list[0]->Default());
    EXPECT_EQ(list[1]->Text(), QStringList({QStringLiteral("Priority=2"), QStringLiteral("Title=Call")}));
    EXPECT_FALSE(list[1]->Modified());

    // Loading replaces the content: two canned responses remain, not five templates.
    list.Load(ttCannedResponse);
    ASSERT_EQ(list.Count(), 2);
    const TTemplate* thanks = list.FindTemplate(QStringLiteral("thanks"), false);
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->CannedResponseShortcut(), 16449);
    // The column holds a nonzero number for this kind, yet it must not be read as the default
    // flag.
    EXPECT_FALSE(thanks->Default());
    EXPECT_EQ(list.FindTemplate(QStringLiteral("none"), false)->CannedResponseShortcut(), 0);
    // An empty name finds nothing and adds nothing, even with the argument that otherwise creates
    // a missing template.
    EXPECT_EQ(list.FindTemplate(QString(), true), nullptr);
    EXPECT_EQ(list.Count(), 2);

    list.LoadAll();
    EXPECT_EQ(list.Count(), 5);
    // Searched again because LoadAll has refilled the list; the earlier pointer is only compared
    // with null, not followed.
    const qint32 id = thanks ? list.FindTemplate(QStringLiteral("thanks"), false)->idTemplate() : 0;
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Name(), QStringLiteral("thanks"));
}

TEST_F(TemplateDBTest, unchangedStoreWritesNothingAndChangesUpdateTheRow) {
    TTemplateList list(*DB);
    TTemplate* t = Add(list, ttSearch, QStringLiteral("find"));
    list.Store(false);
    // The row altered behind the list's back: an unchanged store must not put it back.
    Exec(QStringLiteral("update TEMPLATES set Name='changed elsewhere'"));
    // Neither the list nor the single template may write while nothing is modified; a write would
    // bring back the name "find".
    list.Store(false);
    t->Store(false);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from TEMPLATES")), QStringLiteral("changed elsewhere"));
    t->SetName(QStringLiteral("find again"));
    t->Store(false);
    // The changed template updates its own row; a second row would mean it had been inserted
    // again.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from TEMPLATES")), QStringLiteral("find again"));
}

TEST_F(TemplateDBTest, deletingRemovesRowsOfTheListOnly) {
    TTemplateList list(*DB);
    // The identifier exists from AddNew on, before the row is stored.
    const qint32 a = Add(list, ttToDo, QStringLiteral("a"))->idTemplate();
    Add(list, ttToDo, QStringLiteral("b"));
    Add(list, ttTask, QStringLiteral("c"));
    list.Store(false);
    // New templates get identifiers from 100 up, so 12 can't match one of the three.
    list.DeleteTemplate(12, false); // not in the list: nothing
    EXPECT_EQ(Rows(), 3);
    list.DeleteTemplate(a, false);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(list.Count(), 2);
    // After this load the list holds only "b". Deleting all its templates must therefore leave the
    // row of "c", which is of another kind.
    list.Load(ttToDo);
    list.DeleteAllTemplates();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name from TEMPLATES")), QStringLiteral("c"));
}

TEST_F(TemplateDBTest, overLongNameFailsWithTheDatabaseErrorAndStoresNothing) {
    // The column holds 60 bytes of UTF-8.
    const QString tooLong[] = {QString(61, QLatin1Char('x')), QString(31, QChar(0xE9))};
    // Both names exceed 60 bytes: 61 one-byte letters, and 31 letters of two bytes each, which
    // make 62 bytes in only 31 characters.
    for (const QString& name : tooLong) {
        SCOPED_TRACE(name.size());
        TTemplateList list(*DB);
        // A valid template goes first, so that a count of 0 afterwards proves its insert was
        // undone together with the failing one.
        Add(list, ttToDo, QStringLiteral("fine"));
        Add(list, ttToDo, name);
        EXPECT_ANY_THROW(list.Store(false));
        EXPECT_EQ(Rows(), 0);
        EXPECT_TRUE(list[0]->Modified()) << "rolled back: still to be written";
        EXPECT_TRUE(list[1]->Modified());
    }
    TTemplateList list(*DB);
    // Thirty two-byte letters fill the 60 bytes exactly and must come back whole.
    Add(list, ttToDo, QString(30, QChar(0xE9)));
    list.Store(false);
    list.Load(ttToDo);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Name(), QString(30, QChar(0xE9)));
}

TEST_F(TemplateDBTest, templatesFromOtherCopiesApplyWithoutError) {
    TTemplateList list(*DB);
    TTemplate* t = Add(list, ttToDo, QStringLiteral("odd"));
    // Lines without an equals sign, with a word for a number, empty, or without a key stand around
    // one valid title, which must still be applied.
    t->SetText({QStringLiteral("no equals sign here"), QStringLiteral("Priority=high"),
                QStringLiteral("Title=Odd one"), QString(), QStringLiteral("=orphan")});
    list.Store(false);
    list.Load(ttToDo);
    ASSERT_EQ(list.Count(), 1);
    TToDoList todos(*DB);
    TToDo* todo = todos.AddNew();
    ASSERT_NE(todo, nullptr);
    EXPECT_NO_THROW(todo->Assign(*list[0]));
    EXPECT_TRUE(todo->Subject().contains(QStringLiteral("Odd one"))) << todo->Subject().toStdString();
    EXPECT_EQ(todo->Priority(), 0) << "a number that is no number reads 0";

    // This template is applied straight from memory, without being stored, and covers the same
    // tolerance for events.
    TTemplate* event = Add(list, ttTask, QStringLiteral("meeting"));
    event->SetText({QStringLiteral("Title=Standup"), QStringLiteral("garbage"), QStringLiteral("Priority=x1")});
    TTaskList tasks(*DB);
    TTask* task = tasks.AddNew();
    ASSERT_NE(task, nullptr);
    EXPECT_NO_THROW(task->Assign(*event));
    EXPECT_TRUE(task->Subject().contains(QStringLiteral("Standup"))) << task->Subject().toStdString();
    EXPECT_EQ(task->Priority(), 0);
}

} // namespace
} // namespace vexatest
