/*
 * Checks when SendAnaliticsEvent passes an event to the sink and when it holds it back as already
 * sent. A test installs a counting or recording sink, clears what was sent, switches
 * StoreStatistics on and sends events, then undoes all of it before the expectation. The sinks
 * capture locals by reference, so they are removed before the test ends.
 */
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCatalogue.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

TEST(UsageEventKey, isTheNameFollowedByTheValue) {
    QStringList sent;
    SetAnaliticsSink([&](const QString& name, const QString& value, const QString&) { sent << name + u'|' + value; });
    ResetAnaliticsForTesting();
    Settings::Options::StoreStatistics.Set(true);
    OfflineMode = false;
    SendAnaliticsEvent(QStringLiteral("a"), QStringLiteral("bc"));
    // Joined without a separator, "ab" + "c" and "abc" + "" both give "abc", the key of the first
    // event, so neither reaches the sink.
    SendAnaliticsEvent(QStringLiteral("ab"), QStringLiteral("c"));
    SendAnaliticsEvent(QStringLiteral("abc"), QString());
    SendAnaliticsEvent(QStringLiteral("A"), QStringLiteral("bc")); // case counts
    SetAnaliticsSink({});
    Settings::Options::StoreStatistics.Reset();
    ResetAnaliticsForTesting();
    EXPECT_EQ(sent, QStringList({"a|bc", "A|bc"}));
}

TEST(UsageEventKey, aNewDayOfTheClockForgetsTheOldOnes) {
    QDate today(2026, 1, 31);
    int sent = 0;
    SetAnaliticsSink([&](const QString&, const QString&, const QString&) { ++sent; });
    SetAnaliticsClockForTesting([&] { return today; });
    ResetAnaliticsForTesting();
    Settings::Options::StoreStatistics.Set(true);
    SendAnaliticsEvent(QStringLiteral("Open"), QString());
    SendAnaliticsEvent(QStringLiteral("Open"), QString());
    today = today.addDays(1);
    SendAnaliticsEvent(QStringLiteral("Open"), QString());
    SetAnaliticsClockForTesting({});
    SetAnaliticsSink({});
    Settings::Options::StoreStatistics.Reset();
    ResetAnaliticsForTesting();
    EXPECT_EQ(sent, 2);
}

} // namespace
