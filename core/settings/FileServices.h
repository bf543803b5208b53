#pragma once
// Small services that need the program's folders or settings: pruning of
// log files, the usage-statistics gate and the offline switch.

#include <QString>
#include <atomic>
#include <functional>

class QDate;

// True while the user works offline (switched by the main window).
extern std::atomic<bool> OfflineMode;

// Keeps at most `count` files of LogsDir that match `mask` (oldest names
// removed first); count 0 means 4 for pre-release and development builds,
// else 2. Creates LogsDir (0700) when missing.
void PruneLogFiles(const QString& mask, int count = 0);

// A usage event: dropped while statistics are off or the program is offline;
// each name and value goes out at most once per calendar day; never raises.
// Nothing is sent until a reporter is installed.
void SendAnaliticsEvent(const QString& name, const QString& value, const QString& text = QString());
using TAnaliticsSink = std::function<void(const QString& name, const QString& value, const QString& text)>;
void SetAnaliticsSink(TAnaliticsSink sink);
// Forgets which events went out today (tests).
void ResetAnaliticsForTesting();
// The local date the once-a-day rule counts by (empty: today's). Tests only.
void SetAnaliticsClockForTesting(std::function<QDate()> Clock);
