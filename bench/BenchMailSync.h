#pragma once
// What the mail folder benchmarks share: waiting for an account's manager
// to go quiet, timing one folder sync as a round of manual time, and
// registering the first-sync and re-sync pairs.

#include <QtGlobal>
#include <string>

class TDB;
class TIMAPThreadManager;
namespace benchmark {
class State;
}

namespace vexabench {

// True once the manager runs nothing, woken by the end of each action (ten
// minutes at most); events are processed meanwhile.
bool WaitMailManagerIdle(TIMAPThreadManager& Manager);
// One round: the folder's sync queued and waited for. A sync that did not
// end, stored other than Expected messages or left a worker error counts in
// Bad and fails the round.
void TimeFolderSync(benchmark::State& State, TIMAPThreadManager& Manager, TDB& DB, qint64 idFolder, int Expected,
                    int& Bad);
// "<Prefix>_first_sync" (3 rounds) and "<Prefix>_resync" (5 rounds), each
// "syncfolder" against its baseline, one iteration a round in milliseconds.
using TMailSyncBench = void (*)(benchmark::State& State, bool Subject);
void RegisterMailSyncPairs(const std::string& Prefix, const std::string& FirstBaseline, TMailSyncBench First,
                           const std::string& AgainBaseline, TMailSyncBench Again);

} // namespace vexabench
