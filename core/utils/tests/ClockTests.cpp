#include "core/utils/DateTime.h"
#include "testing/ZoneScope.h"
#include "core/utils/LocalZone.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// TZ for one test.
using TClockZoneScope = vexatest::TZoneScope;

// What Now read before it kept offsets: Qt's local reading of the instant.
double QtLocal(qint64 utcMSecs) {
    return TDateTime::FromQDateTime(QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime)).Value();
}

int QtOffset(qint64 utcMSecs) {
    return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime).offsetFromUtc();
}

// The seconds of a year at which the local offset changes, found by
// stepping an hour at a time and halving to the second.
std::vector<qint64> OffsetChanges(int year) {
    std::vector<qint64> found;
    const qint64 start = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (qint64 t = start; t < end; t += 3600000) {
        if (QtOffset(t) == QtOffset(t + 3600000)) continue;
        qint64 lo = t, hi = t + 3600000; // offset(lo) differs from offset(hi)
        while (hi - lo > 1000) {
            const qint64 mid = lo + (hi - lo) / 2000 * 1000;
            (QtOffset(mid) == QtOffset(lo) ? lo : hi) = mid;
        }
        found.push_back(hi);
    }
    return found;
}

TEST(ClockTests, aFixedClockServesNowAndTodayUntilReleased) {
    const TDateTime fixed = TDateTime::Encode(2024, 2, 29, 13, 45);
    TDateTime::SetClockForTesting(fixed);
    EXPECT_EQ(TDateTime::Now().Value(), fixed.Value());
    EXPECT_EQ(TDateTime::Today().Value(), TDateTime::EncodeDate(2024, 2, 29).Value());
    TDateTime::ReleaseClockForTesting();
    const double system = TDateTime::FromQDateTime(QDateTime::currentDateTime()).Value();
    EXPECT_LT(std::abs(TDateTime::Now().Value() - system), 1.0 / 24);
}

// The wall time of each millisecond around every transition of the year,
// walked forwards and backwards so that the kept offset of the second
// before or after is always the wrong one, equals Qt's reading exactly.
TEST(ClockTests, localWallTimeMatchesTheSystemZoneAcrossDaylightSavingChanges) {
    struct TCase {
        const char* zone;
        size_t changes;
    };
    const TCase cases[] = {{"Europe/Berlin", 2},
                           {"America/New_York", 2},
                           {"Australia/Lord_Howe", 2}, // half-hour daylight saving
                           {"EST5EDT,M3.2.0,M11.1.0", 2}, // a POSIX rule, no zone file
                           {"Asia/Tokyo", 0}};
    const int msParts[] = {0, 1, 499, 999};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.zone);
        TClockZoneScope zone(c.zone);
        const std::vector<qint64> changes = OffsetChanges(2026);
        ASSERT_EQ(changes.size(), c.changes);
        for (const qint64 at : changes) {
            EXPECT_NE(QtOffset(at - 1), QtOffset(at));
            std::vector<qint64> instants;
            for (qint64 s = -2; s <= 2; ++s)
                for (const int ms : msParts) instants.push_back(at + s * 1000 + ms);
            for (const qint64 t : instants) EXPECT_EQ(LocalWallTimeAtUTC(t).Value(), QtLocal(t)) << t;
            for (auto it = instants.rbegin(); it != instants.rend(); ++it)
                EXPECT_EQ(LocalWallTimeAtUTC(*it).Value(), QtLocal(*it)) << *it;
        }
        // Before 1970 the second is counted down, not towards zero.
        for (const qint64 t : {qint64(-1), qint64(-999), qint64(-1000), qint64(-1001), qint64(-86400001)})
            EXPECT_EQ(LocalWallTimeAtUTC(t).Value(), QtLocal(t)) << t;
    }
}

// A TZ set while the program runs shows in the very next reading, within
// the same second and without the zone being read again explicitly.
TEST(ClockTests, nowFollowsAChangeOfTZAtOnce) {
    TClockZoneScope zone("UTC");
    const qint64 instant = QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch();
    struct TCase {
        const char* zone;
        qint64 offsetMSecs;
    };
    const TCase cases[] = {{"Asia/Kolkata", 19800000}, {"America/New_York", -14400000}, {"UTC", 0},
                           {":Europe/Berlin", 7200000}, {"Pacific/Chatham", 45900000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        EXPECT_EQ(LocalWallTimeAtUTC(instant).ToEpochMSecs() - instant, c.offsetMSecs);
        EXPECT_EQ(LocalWallTimeAtUTC(instant).Value(), QtLocal(instant));
    }
    ::setenv("TZ", "UTC", 1);
    const double utcNow = TDateTime::Now().Value();
    ::setenv("TZ", "Asia/Kolkata", 1);
    const double kolkataNow = TDateTime::Now().Value();
    EXPECT_NEAR((kolkataNow - utcNow) * 24, 5.5, 1.0 / 3600);
    const double today = TDateTime::Today().Value();
    const double after = TDateTime::Now().Value();
    // Midnight may pass between the readings.
    EXPECT_TRUE(today == TDateTime(kolkataNow).DatePart().Value() || today == TDateTime(after).DatePart().Value());
}

} // namespace
