// Saved module views on the server: each login keeps its own.
#include "core/db/ItemServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

// Two logins, Owner and Anna, open the same contact and to-do views on one server. What the owner
// stores has to come back for the owner and stay invisible to Anna, whose views then load with the
// shipped defaults.
class ModuleViewServerTest : public vexatest::ItemServerTest {};

TEST_F(ModuleViewServerTest, theViewsOfOneLoginAreNotSeenByTheOther) {
    TContactView owners(*Owner, false, false);
    owners.Load(0);
    owners.Fields().FindField(2)->SetWidth(321);
    owners.SetSortFields({QStringLiteral("-2")});
    owners.Store();
    TToDoView ownersToDos(*Owner, 3);
    ownersToDos.Load(0);
    ownersToDos.SetHideCompleted(true);
    ownersToDos.Store();

    TContactView annas(*Anna, false, false);
    annas.Load(0);
    EXPECT_EQ(annas.Fields().FindField(2)->Width(), 120) << "the shipped layout";
    EXPECT_TRUE(annas.SortFields().isEmpty());
    TToDoView annasToDos(*Anna, 3);
    annasToDos.Load(0);
    EXPECT_FALSE(annasToDos.HideCompleted());

    // A new view object is used, so the width 321 must come from the stored layout and not from
    // memory.
    TContactView again(*Owner, false, false);
    again.Load(0);
    EXPECT_EQ(again.Fields().FindField(2)->Width(), 321);
    EXPECT_EQ(again.SortFields(), QStringList{QStringLiteral("-2")});
}

} // namespace
