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
        // A TDateTime counts in days, so the seconds are divided by 86400.
        const TDateTime t(row.Value() + k.Seconds / 86400.0);
        EXPECT_EQ(PhoneChanged(t, row), k.Phone);
        EXPECT_EQ(DatabaseChanged(t, row), k.Database);
    }
}

TEST(iPhoneReconcile, calendarHashIsTheLowHalfOfTitleBarColour) {
    const qint64 full = TextHash64(QStringLiteral("Work|16711680"));
    // 0xFF0000 is 16711680 in decimal, the form in which the colour enters the hashed text. The
    // low 32 bits are then taken as signed, so the hash can be negative.
    EXPECT_EQ(CalendarHash(QStringLiteral("Work"), 0xFF0000), qint32(quint32(quint64(full) & 0xFFFFFFFFu)));
    EXPECT_NE(CalendarHash(QStringLiteral("Work"), 0xFF0000), CalendarHash(QStringLiteral("Work"), 0xFF0001));
    // An empty identifier has the fixed key 0 instead of a text hash.
    EXPECT_EQ(PhoneKey(QString()), 0);
    EXPECT_EQ(PhoneKey(QStringLiteral("abc")), TextHash64(QStringLiteral("abc")));
}

} // namespace
