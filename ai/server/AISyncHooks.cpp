#include "ai/server/AISyncHooks.h"

#include "ai/server/AIToolParams.h"
#include "ai/server/ArgumentException.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

// 1 shifted by the item type's ordinal: contacts, notes, calendar, tasks.
int SyncModuleBits(TAIToolModule Module) {
    switch (Module) {
    case atmContacts: return 1;
    case atmNotes: return 4;
    case atmCalendar: return 8;
    case atmTasks: return 16;
    case atmNone:
    case atmMail: return 0;
    }
    return 0;
}

void CheckSyncStates(const std::vector<int>& Ids, const std::vector<TAISyncRunState>& States) {
    if (States.size() != Ids.size()) throw EArgumentException(QStringLiteral("The sync runner answered for other accounts."));
}

} // namespace

TAISyncHooks::TAISyncHooks(std::shared_ptr<IAISyncSource> Source, std::shared_ptr<IAISyncRunner> Runner,
                           std::function<bool()> Stopping, int BudgetMs, int PostLimitMs, int PollMs)
    : FSource(std::move(Source)), FRunner(std::move(Runner)), FStopping(std::move(Stopping)), FBudgetMs(BudgetMs),
      FPostLimitMs(PostLimitMs), FPollMs(PollMs < 2 ? 1 : PollMs) {
    if (!FSource || !FRunner) throw EArgumentNilException(QStringLiteral("TAISyncHooks needs a source and a runner."));
}

int TAISyncHooks::PreLimitMs(TAIToolKind Kind) const {
    int Limit = FBudgetMs;
    if (Kind == atkWrite) Limit = std::max(0, FBudgetMs - FPostLimitMs);
    return std::max(Limit, FPollMs);
}

bool TAISyncHooks::Stopping() const { return FStopping ? FStopping() : AIListenerStopping(); }

int TAISyncHooks::ToolBits(const QString& Tool, TAIToolModule Module) {
    if (Module == atmNone || Module == atmMail) return 0;
    int Bits = SyncModuleBits(Module);
    if (Tool == QLatin1String("get_agenda")) Bits |= SyncModuleBits(atmCalendar) | SyncModuleBits(atmTasks);
    return Bits;
}

std::vector<int> TAISyncHooks::ChooseProfiles(const QString& Tool, TAIToolModule Module, bool Post) {
    std::vector<int> Ids;
    const int Bits = ToolBits(Tool, Module);
    if (Bits == 0) return Ids;
    const int Enabled = FSource->EnabledMask();
    for (const TAISyncAccount& A : FSource->Accounts()) {
        if (A.SyncType != GoogleSyncType) continue;
        if ((A.ItemTypes & Bits & Enabled) == 0) continue;
        // Before a read the profile must bring changes in; after a write carry them out.
        if (Post ? A.Direction == 2 : A.Direction == 1) continue;
        Ids.push_back(A.IdThread);
    }
    return Ids;
}

TAISyncHooks::TWaitResult TAISyncHooks::RunAndWait(const std::vector<int>& Ids, int LimitMs, int& AlreadyRunning) {
    QElapsedTimer Clock;
    Clock.start();
    AlreadyRunning = 0;
    std::vector<TAISyncRunState> States;
    if (!FRunner->Start(Ids, LimitMs, States, AlreadyRunning)) {
        AlreadyRunning = 0;
        return wrFailed;
    }
    CheckSyncStates(Ids, States);
    std::vector<bool> Finished(Ids.size(), false);
    for (size_t I = 0; I < States.size(); ++I) {
        if (States[I] == asrNone || States[I] == asrFailed) return wrFailed;
        if (States[I] == asrDone) Finished[I] = true;
    }
    for (;;) {
        if (std::all_of(Finished.begin(), Finished.end(), [](bool F) { return F; })) return wrDone;
        if (Clock.elapsed() >= LimitMs || Stopping()) return wrPending;
        QThread::msleep(ulong(std::min<qint64>(FPollMs, LimitMs - Clock.elapsed())));
        if (Clock.elapsed() >= LimitMs || Stopping()) return wrPending;
        if (!FRunner->Poll(Ids, int(LimitMs - Clock.elapsed()), States)) return wrPending;
        CheckSyncStates(Ids, States);
        for (size_t I = 0; I < States.size(); ++I) {
            if (Finished[I]) continue;
            // A run that ended and was forgotten counts as finished.
            if (States[I] == asrNone || States[I] == asrDone) Finished[I] = true;
            else if (States[I] == asrFailed) return wrFailed;
        }
    }
}

void TAISyncHooks::LogRun(const QString& Tool, bool Post, size_t Count, TWaitResult Result, qint64 Ms,
                          int AlreadyRunning) {
    if (!FOnLog) return;
    const char* Outcome = Result == wrDone ? "done" : Result == wrPending ? "pending" : "failed";
    QString Line = QStringLiteral("tool %1: %2 of %3 account(s) %4 in %5 ms")
                       .arg(AILogText(Tool), Post ? QStringLiteral("post-sync") : QStringLiteral("pre-sync"))
                       .arg(Count)
                       .arg(QLatin1String(Outcome))
                       .arg(Ms);
    if (AlreadyRunning > 0) Line += QStringLiteral(" (%1 already running)").arg(AlreadyRunning);
    AILog(FOnLog, Line);
}

TAIPreSyncResult TAISyncHooks::PreSync(const QString& Tool, TAIToolModule Module, TAIToolKind Kind) {
    if (ToolBits(Tool, Module) == 0 || FSource->Offline()) return apsNotConfigured;
    const std::vector<int> Ids = ChooseProfiles(Tool, Module, false);
    if (Ids.empty()) return apsNotConfigured;
    QElapsedTimer Clock;
    Clock.start();
    int Already = 0;
    const TWaitResult R = RunAndWait(Ids, PreLimitMs(Kind), Already);
    LogRun(Tool, false, Ids.size(), R, Clock.elapsed(), Already);
    return R == wrDone ? apsDone : R == wrPending ? apsInProgress : apsFailed;
}

TAIPostSyncResult TAISyncHooks::PostSync(const QString& Tool, TAIToolModule Module) {
    const std::vector<int> Ids = ChooseProfiles(Tool, Module, true);
    if (Ids.empty()) return aposNotConfigured;
    if (FSource->Offline()) return aposLocalOnly;
    QElapsedTimer Clock;
    Clock.start();
    int Already = 0;
    const TWaitResult R = RunAndWait(Ids, FPostLimitMs, Already);
    LogRun(Tool, true, Ids.size(), R, Clock.elapsed(), Already);
    return R == wrDone ? aposSynced : R == wrPending ? aposPending : aposLocalOnly;
}
