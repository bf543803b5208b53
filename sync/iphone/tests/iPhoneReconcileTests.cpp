// The pieces every iPhone reconciliation step shares: change tests, hashes
// and the snapshot's search.
#include "core/utils/Hashes.h"
#include "sync/iphone/iPhoneReconcile.h"

#include <gtest/gtest.h>

namespace {

using namespace iPhoneSync;

TEST(iPhoneReconcile, phoneChangeNeedsMoreThanTenSecondsDatabaseChangeAnyLaterStamp) {
    const TDateTime row = TDateTime::Encode(2026, 5, 10, 12, 0, 0);
    struct TCase {
        double Seconds;
        bool Phone, Database;
    } cases[] = {{0, false, false}, {10, false, true}, {10.001, true, true}, {-20, false, false}, {0.001, false, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Seconds);
        const TDateTime t(row.Value() + k.Seconds / 86400.0);
        EXPECT_EQ(PhoneChanged(t, row), k.Phone);
        EXPECT_EQ(DatabaseChanged(t, row), k.Database);
    }
}

TEST(iPhoneReconcile, calendarHashIsTheLowHalfOfTitleBarColour) {
    const qint64 full = TextHash64(QStringLiteral("Work|16711680"));
    EXPECT_EQ(CalendarHash(QStringLiteral("Work"), 0xFF0000), qint32(quint32(quint64(full) & 0xFFFFFFFFu)));
    EXPECT_NE(CalendarHash(QStringLiteral("Work"), 0xFF0000), CalendarHash(QStringLiteral("Work"), 0xFF0001));
    EXPECT_EQ(PhoneKey(QString()), 0);
    EXPECT_EQ(PhoneKey(QStringLiteral("abc")), TextHash64(QStringLiteral("abc")));
}

TEST(iPhoneReconcile, snapshotSearchFindsTheLastUnsettledRecordOfAKey) {
    TiPhoneItemInfoList list;
    int a = 0, b = 0, c = 0;
    list.Add(7, 0, &a);
    list.Add(8, 0, &b);
    list.Add(7, 0, &c);
    EXPECT_EQ(list.IndexOf(7), 2);
    EXPECT_EQ(list.IndexOf(8), 1);
    EXPECT_EQ(list.IndexOf(9), -1);
    list.Settle(2);
    EXPECT_EQ(list.IndexOf(7), 0);
    list.Settle(0);
    EXPECT_EQ(list.IndexOf(7), -1);
    // Records added later are found at once.
    list.Add(7, 5, &a);
    EXPECT_EQ(list.IndexOf(7), 3);
    EXPECT_EQ(list[3]->Hash, 5);
}

} // namespace
