#include "core/utils/VersionCompare.h"

#include <algorithm>

namespace {

// The run of digits at Pos (0 when none), then one separator skipped.
quint64 VersionCompareNumber(const QString& Text, qsizetype& Pos) {
    quint64 value = 0;
    while (Pos < Text.size() && Text[Pos] >= u'0' && Text[Pos] <= u'9') {
        // Absurdly long digit runs saturate instead of wrapping around.
        if (value < (quint64(1) << 60)) value = value * 10 + quint64(Text[Pos].unicode() - u'0');
        ++Pos;
    }
    if (Pos < Text.size()) ++Pos;
    return value;
}

// The number after "Build ", -1 when there is none.
qint64 VersionCompareBuild(const QString& Text) {
    const qsizetype at = Text.indexOf(QStringLiteral("Build "));
    if (at < 0) return -1;
    qsizetype pos = at + 6;
    if (pos >= Text.size() || Text[pos] < u'0' || Text[pos] > u'9') return -1;
    return qint64(VersionCompareNumber(Text, pos));
}

} // namespace

QString VersionSuffix(const QString& Version) {
    qsizetype at = Version.indexOf(QStringLiteral("Beta"));
    if (at >= 0) return Version.mid(at, 5);
    at = Version.indexOf(QStringLiteral("RC"));
    if (at >= 0) return Version.mid(at, 3);
    return QString();
}

int CompareVersion(const QString& Version, const QString& RunningVersion, quint16 RunningBuild) {
    qsizetype a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
        const quint64 x = VersionCompareNumber(Version, a);
        const quint64 y = VersionCompareNumber(RunningVersion, b);
        if (x != y) return x > y ? 1 : -1;
    }
    const qint64 build = VersionCompareBuild(Version);
    if (build >= 0 && build != RunningBuild) {
        const qint64 diff = build - qint64(RunningBuild);
        return int(std::clamp<qint64>(diff, -1000000, 1000000));
    }
    const QString suffix = VersionSuffix(Version);
    const bool runningPreRelease =
        RunningVersion.contains(QStringLiteral("Beta")) || RunningVersion.contains(QStringLiteral("RC"));
    if (!suffix.isEmpty() && runningPreRelease) {
        const int c = QString::compare(suffix, VersionSuffix(RunningVersion), Qt::CaseSensitive);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    return 0;
}
