#pragma once
// The order of program versions ("26.7.1", "26.8.0 Beta 2", "26.8.0 RC1",
// optionally with "Build 1234"), as the update check and the options'
// check button compare an offered version with the running one.

#include <QString>
#include <QtGlobal>

// The decimal digits at Pos (0 when there are none); Pos moves past them
// and, when at least one digit was read, past one more character (the
// separator).
quint64 ReadVersionNumber(const QString& Text, qsizetype& Pos);
// The digits after the first "Build ", 0 when there are none.
qint64 ReadBuildNumber(const QString& Text);
// "Beta" with the one character after it, else "RC" with the one character
// after it, else empty.
QString ReadPreReleaseTag(const QString& Text);

// Positive when Version is newer than the running program (its version
// text and build number), 0 when equal, negative when older. Three numbers
// decide first (a missing one reads 0), then a non-zero "Build <n>" in
// Version against RunningBuild, then, only when the running program is a
// pre-release, the "BetaX" or "RCX" tags as texts; a release never sees a
// beta of its own numbers as newer.
int CompareVersion(const QString& Version, const QString& RunningVersion, quint16 RunningBuild);
// The pre-release tag (ReadPreReleaseTag).
QString VersionSuffix(const QString& Version);
