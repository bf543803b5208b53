#pragma once
// The order of program versions ("26.7.1", "26.8.0 Beta 2", "26.8.0 RC1",
// optionally with "Build 1234"), as the update check and the options'
// check button compare an offered version with the running one.

#include <QString>
#include <QtGlobal>

// Positive when Version is newer than the running program (its version
// text and build number), 0 when equal, negative when older. Three numbers
// decide first (a missing one reads 0), then "Build <n>" in Version against
// RunningBuild, then, only when both are pre-release builds, the "BetaX" or
// "RCX" suffixes as texts; a release build never sees a beta of its own
// numbers as newer.
int CompareVersion(const QString& Version, const QString& RunningVersion, quint16 RunningBuild);
// "Beta" + one character, else "RC" + one character, else empty.
QString VersionSuffix(const QString& Version);
