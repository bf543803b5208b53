// Templates on a shared database: each login keeps its own.
#include "core/db/DB.h"
#include "core/items/Template.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Owner and Anna are two logins on the same database, both supplied by the base fixture.
class TemplateServerTest : public ItemServerTest {};

TEST_F(TemplateServerTest, templatesOfOneLoginAreNotSeenByTheOther) {
    TTemplateList mine(*Owner);
    // Templates left by earlier runs are removed first, since the count of 1 checked later depends
    // on it.
    mine.LoadAll();
    mine.DeleteAllTemplates();
    TTemplate* t = mine.AddNew();
    t->SetTemplateType(ttCannedResponse);
    t->SetName(QStringLiteral("Owner's reply"));
    mine.Store(false);

    TTemplateList theirs(*Anna);
    theirs.Load(ttCannedResponse);
    EXPECT_EQ(theirs.FindTemplate(QStringLiteral("Owner's reply"), false), nullptr);
    // The name is missing for this login, so the true argument adds a new template. Its kind has
    // to be set before the store, or the later load by kind would not find it.
    TTemplate* own = theirs.FindTemplate(QStringLiteral("Anna's reply"), true);
    own->SetTemplateType(ttCannedResponse);
    theirs.Store(false);
    // Not even by its identifier.
    TTemplateList probe(*Anna);
    // The identifier belongs to a row that exists, so an empty result shows that loading by
    // identifier is limited to the login too.
    probe.Load(t->idTemplate());
    EXPECT_EQ(probe.Count(), 0);

    mine.Load(ttCannedResponse);
    ASSERT_EQ(mine.Count(), 1);
    EXPECT_EQ(mine[0]->Name(), QStringLiteral("Owner's reply"));
    theirs.Load(ttCannedResponse);
    ASSERT_EQ(theirs.Count(), 1);
    EXPECT_EQ(theirs[0]->Name(), QStringLiteral("Anna's reply"));
    theirs.DeleteAllTemplates();
}

} // namespace
} // namespace vexatest
