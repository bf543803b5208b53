#pragma once
// The report tests print in DejaVu Sans, registered from the file that the
// set-up step installs, so page breaks are the same on every machine.
#include <QString>
// The family name; fails the calling test when the font file is missing.
QString RegisterReportTestFont();
