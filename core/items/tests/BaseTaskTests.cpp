// Small pieces of the event and to-do base without a database: the kind
// sets of the loads and the delimited text of rich field values.
#include "core/items/BaseTask.h"
#include "core/items/FieldData.h"

#include <gtest/gtest.h>

namespace {

TEST(BaseTaskTest, kindSetsHaveOneBitPerKind) {
    EXPECT_EQ(ItemTypeSetOf(itTask), 8u);
    EXPECT_EQ(ItemTypeSetOf(itToDo), 16u);
    EXPECT_EQ(EventsAndToDos, 24u);
}

TEST(BaseTaskTest, richFieldValuesRoundTripThroughTheirDelimitedText) {
    const QList<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("a"), QString(), QStringLiteral("b")},
        {QStringLiteral("with | bar"), QStringLiteral("\"quoted\""), QString()},
        {QStringLiteral("<b>rich</b>"), QStringLiteral("two\r\nlines")},
    };
    for (const QStringList& values : cases)
        EXPECT_EQ(SplitDelimitedValues(JoinDelimitedValues(values)), values)
            << values.join(u'/').toStdString();
    EXPECT_EQ(JoinDelimitedValues({QStringLiteral("a|b"), QStringLiteral("c")}), QStringLiteral("\"a|b\"|c"));
}

} // namespace
