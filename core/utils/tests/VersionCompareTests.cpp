// The order of program versions the update check relies on.

#include "core/utils/VersionCompare.h"

#include <gtest/gtest.h>

namespace {

struct TVersionCase {
    const char* Offered;
    const char* Running;
    quint16 Build;
    int Sign; // expected sign of the result
};

int VersionSign(int Value) { return Value > 0 ? 1 : (Value < 0 ? -1 : 0); }

} // namespace

TEST(VersionCompare, ordersNumbersBuildsAndPreReleaseSuffixes) {
    const TVersionCase cases[] = {
        {"26.7.1", "26.7.1", 100, 0},
        {"26.7.2", "26.7.1", 100, 1},
        {"26.10.0", "26.9.9", 100, 1},      // numbers, not texts
        {"25.99.99", "26.0.0", 100, -1},
        {"27", "26.7.1", 100, 1},            // missing numbers read 0
        {"", "26.7.1", 100, -1},             // a page without tags: 0.0.0
        {"26.7.1 Build 120", "26.7.1", 100, 1},
        {"26.7.1 Build 90", "26.7.1", 100, -1},
        {"26.7.1 Build 100", "26.7.1", 100, 0},
        {"26.7.1 Build x", "26.7.1", 100, 0}, // "Build " without digits counts for nothing
        {"26.7.1 Beta 3", "26.7.1", 100, 0}, // a release never sees its own beta as newer
        {"26.7.1 Beta3", "26.7.1 Beta2", 100, 1},
        {"26.7.1 Beta2", "26.7.1 Beta3", 100, -1},
        {"26.7.1 RC1", "26.7.1 Beta3", 100, 1}, // "RC1" > "Beta3" as texts
        {"26.7.1 RC2", "26.7.1 RC1", 100, 1},
        {"26.7.1", "26.7.1 RC1", 100, 0},     // no suffix offered: equal
        {"26.8.0 Beta1", "26.7.1", 100, 1},   // the numbers decide first
        {"26.7.1 Build 0", "26.7.1", 100, 0}, // build 0 is no build
        {"Version", "0.0.0", 100, 0},         // no digits: every number 0
        {"x26.7.1", "26.7.1", 100, -1},       // a letter is no separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionSign(CompareVersion(QString::fromLatin1(c.Offered), QString::fromLatin1(c.Running), c.Build)),
                  c.Sign)
            << c.Offered << " vs " << c.Running;
    }
    EXPECT_EQ(CompareVersion(QStringLiteral("26.7.1 Build 130"), QStringLiteral("26.7.1"), 100), 30);
}

TEST(VersionCompare, suffixIsBetaWithOneCharacterOrRCWithOne) {
    EXPECT_EQ(VersionSuffix(QStringLiteral("26.7.1 Beta 2")), QStringLiteral("Beta "));
    EXPECT_EQ(VersionSuffix(QStringLiteral("26.7.1 RC12")), QStringLiteral("RC1"));
    EXPECT_EQ(VersionSuffix(QStringLiteral("26.7.1")), QString());
}

TEST(VersionCompare, comparesWithTheRunningProgramAsTheUpdateCheckDoes) {
    // Offered against running version and build, as the notice's check sees it.
    const TVersionCase cases[] = {
        {"26.7.1", "26.7.1", 400, 0},
        {"26.7.2", "26.7.1", 400, 1},
        {"26.10.0", "26.7.1", 400, 1},
        {"26.7.1 Build 500", "26.7.1", 400, 1},
        {"26.7.1 RC1", "26.7.1 Beta2", 400, 1},
        {"26.7.1 Beta3", "26.7.1", 400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionSign(CompareVersion(QString::fromLatin1(c.Offered), QString::fromLatin1(c.Running), c.Build)),
                  c.Sign)
            << c.Offered << " vs " << c.Running;
}

TEST(VersionCompare, readsNumbersBuildsAndTagsFromThePosition) {
    const QString text = QStringLiteral("26.10x3");
    qsizetype pos = 0;
    EXPECT_EQ(ReadVersionNumber(text, pos), 26u);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(ReadVersionNumber(text, pos), 10u);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(ReadVersionNumber(text, pos), 3u);
    EXPECT_EQ(pos, 7);
    qsizetype none = 0;
    EXPECT_EQ(ReadVersionNumber(QStringLiteral("Beta"), none), 0u);
    EXPECT_EQ(none, 0); // nothing read, nothing skipped
    EXPECT_EQ(ReadBuildNumber(QStringLiteral("26.7.1 Build 1234")), 1234);
    EXPECT_EQ(ReadBuildNumber(QStringLiteral("26.7.1 Build")), 0);
    EXPECT_EQ(ReadPreReleaseTag(QStringLiteral("26.7.1 RC1 Beta")), QStringLiteral("Beta"));
}
