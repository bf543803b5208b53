/*
 * Orders a version text against the running version: first by three numbers, then by build number,
 * then by pre-release tag. The readers below pick these pieces out of free text and give zero or
 * an empty string for a missing one.
 */
#include "core/utils/VersionCompare.h"

#include <algorithm>

// Steps over one separator after the digits. Without digits Pos stays put and the result is 0, so
// "5.1" equals "5.1.0".
quint64 ReadVersionNumber(const QString& Text, qsizetype& Pos) {
    quint64 value = 0;
    const qsizetype start = Pos;
    while (Pos < Text.size() && Text[Pos] >= u'0' && Text[Pos] <= u'9') {
        // Absurdly long digit runs saturate instead of wrapping around.
        if (value < (quint64(1) << 60)) value = value * 10 + quint64(Text[Pos].unicode() - u'0');
        ++Pos;
    }
    if (Pos > start && Pos < Text.size()) ++Pos;
    return value;
}

qint64 ReadBuildNumber(const QString& Text) {
    const qsizetype at = Text.indexOf(QStringLiteral("Build "));
    if (at < 0) return 0;
    qsizetype pos = at + 6;
    // The cap keeps the value within qint64 and the later subtraction free of overflow.
    return qint64(std::min<quint64>(ReadVersionNumber(Text, pos), quint64(1) << 40));
}

QString ReadPreReleaseTag(const QString& Text) {
    qsizetype at = Text.indexOf(QStringLiteral("Beta"));
    if (at >= 0) return Text.mid(at, 5);
    at = Text.indexOf(QStringLiteral("RC"));
    if (at >= 0) return Text.mid(at, 3);
    return QString();
}

QString VersionSuffix(const QString& Version) { return ReadPreReleaseTag(Version); }

int CompareVersion(const QString& Version, const QString& RunningVersion, quint16 RunningBuild) {
    qsizetype a = 0, b = 0;
    // Compared as numbers, so 5.10 is above 5.9.
    for (int i = 0; i < 3; ++i) {
        const quint64 x = ReadVersionNumber(Version, a);
        const quint64 y = ReadVersionNumber(RunningVersion, b);
        if (x != y) return x > y ? 1 : -1;
    }
    const qint64 build = ReadBuildNumber(Version);
    if (build != 0 && build != RunningBuild) {
        const qint64 diff = build - qint64(RunningBuild);
        // The sign carries the order; clamping keeps it when narrowed to int.
        return int(std::clamp<qint64>(diff, -1000000, 1000000));
    }
    const QString tag = ReadPreReleaseTag(Version);
    const bool runningPreRelease =
        RunningVersion.contains(QStringLiteral("Beta")) || RunningVersion.contains(QStringLiteral("RC"));
    if (!tag.isEmpty() && runningPreRelease) {
        // Plain text order puts "Beta2" below "RC1".
        const int c = QString::compare(tag, ReadPreReleaseTag(RunningVersion), Qt::CaseSensitive);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    return 0;
}
