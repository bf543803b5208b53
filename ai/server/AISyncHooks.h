#pragma once
// The sync hooks around a tool call: before every call the Google profiles
// of the tool's modules are run so that the handler reads fresh data, and
// after every successful write they carry the change out at once. Both wait
// a bounded time. Which profiles exist and their state come from a sync
// source; starting and watching them is a sync runner's job (the host's).

#include "ai/server/AIPipe.h"
#include "ai/server/AIToolPipeline.h"

#include <functional>
#include <memory>
#include <vector>

struct TAISyncAccount {
    int IdThread = 0;
    int SyncType = 0;
    int ItemTypes = 0;
    // 0 both ways, 1 only to the service, 2 only from the service.
    int Direction = 0;
};

enum TAISyncRunState { asrNone, asrRunning, asrDone, asrFailed };

class IAISyncSource {
public:
    virtual ~IAISyncSource() = default;
    virtual std::vector<TAISyncAccount> Accounts() = 0;
    // Item-type bits of the kinds whose modules are switched on.
    virtual int EnabledMask() = 0;
    virtual bool Offline() = 0;
};

class IAISyncRunner {
public:
    virtual ~IAISyncRunner() = default;
    // States gets one entry per id, in order; false when nothing could start.
    virtual bool Start(const std::vector<int>& Ids, int LimitMs, std::vector<TAISyncRunState>& States,
                       int& AlreadyRunning) = 0;
    virtual bool Poll(const std::vector<int>& Ids, int RemainingMs, std::vector<TAISyncRunState>& States) = 0;
};

class TAISyncHooks : public IAIToolPreSync, public IAIToolPostSync {
public:
    static constexpr int GoogleSyncType = 6;

    // Raises EArgumentNilException without a source or a runner. An empty
    // Stopping uses the listener thread's stop test.
    TAISyncHooks(std::shared_ptr<IAISyncSource> Source, std::shared_ptr<IAISyncRunner> Runner,
                 std::function<bool()> Stopping, int BudgetMs, int PostLimitMs, int PollMs);

    void SetOnLog(TAIPipeLogProc OnLog) { FOnLog = std::move(OnLog); }
    int PreLimitMs(TAIToolKind Kind) const;

    TAIPreSyncResult PreSync(const QString& Tool, TAIToolModule Module, TAIToolKind Kind) override;
    TAIPostSyncResult PostSync(const QString& Tool, TAIToolModule Module) override;

    // The item-type bits of a tool's modules (get_agenda adds calendar and tasks).
    static int ToolBits(const QString& Tool, TAIToolModule Module);

private:
    enum TWaitResult { wrDone, wrPending, wrFailed };
    std::vector<int> ChooseProfiles(const QString& Tool, TAIToolModule Module, bool Post);
    TWaitResult RunAndWait(const std::vector<int>& Ids, int LimitMs, int& AlreadyRunning);
    void LogRun(const QString& Tool, bool Post, size_t Count, TWaitResult Result, qint64 Ms, int AlreadyRunning);
    bool Stopping() const;

    std::shared_ptr<IAISyncSource> FSource;
    std::shared_ptr<IAISyncRunner> FRunner;
    std::function<bool()> FStopping;
    int FBudgetMs;
    int FPostLimitMs;
    int FPollMs;
    TAIPipeLogProc FOnLog;
};
