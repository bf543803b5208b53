// Templates in memory: the TemplateDefault column by kind, the setters'
// rules for Default and the canned-response shortcut, and templates from
// other copies applied to events and to-dos.
#include "core/db/DB.h"
#include "core/items/Template.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// One row of the table: the kind, flag and shortcut that go in, the column value expected from
// them, and the flag and shortcut expected when that value is read back. The two ends may differ,
// as a kind keeps only one of the two.
struct TemplateDefaultCase {
    TTemplateType Type;
    bool Default;
    quint16 Shortcut;
    qint16 Stored;
    bool ReadDefault;
    quint16 ReadShortcut;
};

// A nonzero shortcut is stored less 32768, so 1 becomes -32767 and 65535 becomes 32767. 0 stays 0
// for "none", which is why 32768, whose difference is also 0, can't be told from it. Other kinds
// store 1 or 0 for the flag and drop the shortcut.
TEST(TemplateTest, templateDefaultColumnHoldsDefaultOrShortcutByKind) {
    const TemplateDefaultCase cases[] = {
        {ttCannedResponse, false, 16449, -16319, false, 16449},
        {ttCannedResponse, false, 0, 0, false, 0},
        {ttCannedResponse, true, 0, 0, false, 0},
        {ttCannedResponse, false, 32768, 0, false, 0}, // 32768 reads as none: the column's 0
        {ttCannedResponse, false, 65535, 32767, false, 65535},
        {ttCannedResponse, false, 1, -32767, false, 1},
        {ttToDo, true, 0, 1, true, 0},
        {ttToDo, false, 0, 0, false, 0},
        {ttTask, true, 16449, 1, true, 0},
        {ttSearch, false, 16449, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.Type) << " shortcut " << c.Shortcut);
        const qint16 stored = TemplateDefaultValue(c.Type, c.Default, c.Shortcut);
        EXPECT_EQ(stored, c.Stored);
        // Both outputs start with wrong values, so the check fails if the reader leaves one of
        // them unset.
        bool def = !c.ReadDefault;
        quint16 shortcut = 1234;
        ReadTemplateDefault(c.Type, stored, def, shortcut);
        EXPECT_EQ(def, c.ReadDefault);
        EXPECT_EQ(shortcut, c.ReadShortcut);
    }
    // Only 1 is true for the other kinds.
    bool def = true;
    quint16 shortcut = 0;
    ReadTemplateDefault(ttToDo, 2, def, shortcut);
    EXPECT_FALSE(def);
}

// Each setter works for one side only: the shortcut for canned responses, the default flag for the
// other kinds. A refused call must leave the change stamp alone as well as the value.
TEST(TemplateTest, defaultOnCannedResponseAndShortcutOnOtherKindsChangeNothing) {
    TDB db;
    TTemplateList list(db);
    struct Case {
        TTemplateType Type;
        bool SetsDefault;
        bool SetsShortcut;
    };
    const Case cases[] = {{ttCannedResponse, false, true}, {ttToDo, true, false}, {ttMailFilter, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TTemplate* t = list.AddNew();
        t->SetTemplateType(c.Type);
        // A fixed old stamp serves as a marker: if it is still there after the next setter, that
        // setter counted as no change.
        t->SetLastChanged(TDateTime(1000.0));
        t->SetDefault(true);
        EXPECT_EQ(t->Default(), c.SetsDefault);
        EXPECT_EQ(t->LastChanged() != TDateTime(1000.0), c.SetsDefault);
        // The marker is put back, because an accepted SetDefault has just replaced it.
        t->SetLastChanged(TDateTime(1000.0));
        t->SetCannedResponseShortcut(16449);
        EXPECT_EQ(t->CannedResponseShortcut(), c.SetsShortcut ? 16449 : 0);
        EXPECT_EQ(t->LastChanged() != TDateTime(1000.0), c.SetsShortcut);
    }
}

TEST(TemplateTest, setDefaultClearsOnlyTheSameKind) {
    TDB db;
    TTemplateList list(db);
    const TTemplateType kinds[] = {ttToDo, ttToDo, ttTask, ttToDo};
    for (TTemplateType kind : kinds) list.AddNew()->SetTemplateType(kind);
    list[0]->SetDefault(true);
    list[2]->SetDefault(true);
    // The second to-do default takes the flag from item 0, while the event template at 2 keeps its
    // own.
    list[3]->SetDefault(true);
    EXPECT_FALSE(list[0]->Default());
    EXPECT_FALSE(list[1]->Default());
    EXPECT_TRUE(list[2]->Default()) << "another kind keeps its default";
    EXPECT_TRUE(list[3]->Default());
    // New templates are numbered by their position in the list, starting at 0.
    EXPECT_EQ(list[1]->Index(), 1);
    EXPECT_EQ(list[3]->Index(), 3);
}

TEST(TemplateTest, findsByNameAndIdFromTheEnd) {
    TDB db;
    TTemplateList list(db);
    EXPECT_EQ(list.FindTemplate(QString(), true), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindTemplate(QStringLiteral("Weekly"), false), nullptr);
    TTemplate* weekly = list.FindTemplate(QStringLiteral("Weekly"), true);
    ASSERT_NE(weekly, nullptr);
    EXPECT_EQ(weekly->Name(), QStringLiteral("Weekly"));
    EXPECT_GE(weekly->idTemplate(), 100);
    TTemplate* second = list.AddNew();
    second->SetName(QStringLiteral("Weekly"));
    // Two templates now share the name at 0 and 1; the answer 1 shows that the search runs from
    // the end.
    EXPECT_EQ(list.IndexOfTemplate(QStringLiteral("Weekly")), 1);
    EXPECT_EQ(list.IndexOfTemplate(QStringLiteral("weekly")), -1) << "names compare exactly";
    EXPECT_EQ(list.FindTemplate(weekly->idTemplate()), weekly);
    // The cast selects the overload that searches by identifier, and 7 lies below the identifiers
    // given to new templates.
    EXPECT_EQ(list.IndexOfTemplate(qint32(7)), -1);
}

TEST(TemplateTest, settersStampButAGivenStampIsKept) {
    TDB db;
    TTemplateList list(db);
    TTemplate* t = list.AddNew();
    t->SetLastChanged(TDateTime(1000.0));
    EXPECT_EQ(t->LastChanged(), TDateTime(1000.0));
    // Setting the stamp by hand counts as a modification, though it keeps exactly the value given.
    EXPECT_TRUE(t->Modified());
    t->SetText({QStringLiteral("a=1")});
    EXPECT_NE(t->LastChanged(), TDateTime(1000.0));
    t->SetLastChanged(TDateTime(1000.0));
    t->SetText({QStringLiteral("a=1")}); // unchanged
    // Setting the value already held must not stamp, or a mere pass through the setters would make
    // the template look newly changed.
    t->SetIndex(t->Index());
    t->SetName(t->Name());
    EXPECT_EQ(t->LastChanged(), TDateTime(1000.0));
}

} // namespace
} // namespace vexatest
