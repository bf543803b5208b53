// Identifier lists that reach statement texts: parsing and chunking.
#include "core/items/ItemIDList.h"

#include <gtest/gtest.h>

// Parses comma-separated texts into 64-bit item numbers and cuts lists of such numbers into
// comma-joined chunks, checking both against fixed results.
TEST(ItemIDListTest, onlyNumbersEachOnceInTheirOrder) {
    struct TCase {
        QString Text;
        QList<qint64> IDs;
    };
    const TCase cases[] = {
        {QString(), {}},
        {QStringLiteral("1,2,3"), {1, 2, 3}},
        {QStringLiteral(" 7 ,, 7,8"), {7, 8}},
        {QStringLiteral("9223372036854775807,-5"), {9223372036854775807LL, -5}},
        {QStringLiteral("99999999999999999999,1"), {1}},
        {QStringLiteral("1) or (1=1,2;drop table X,3"), {3}},
        {QStringLiteral("0x10,1e3,12"), {12}},
    };
    // A part that isn't wholly a number in range is dropped without its digits: "2;drop table X"
    // adds no 2.
    for (const TCase& c : cases) EXPECT_EQ(ParseItemIDs(c.Text), c.IDs) << c.Text.toStdString();
}

TEST(ItemIDListTest, chunksHoldAtMostAThousand) {
    QList<qint64> ids;
    for (qint64 i = 1; i <= 2001; ++i) ids << i;
    // 2001 numbers make two full chunks and one left over, so the third is the bare number.
    const QStringList chunks = ItemIDChunks(ids);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].split(u',').size(), ItemIDChunkSize);
    EXPECT_EQ(chunks[1].split(u',').size(), ItemIDChunkSize);
    EXPECT_EQ(chunks[2], QStringLiteral("2001"));
    EXPECT_TRUE(ItemIDChunks({}).isEmpty());
}
