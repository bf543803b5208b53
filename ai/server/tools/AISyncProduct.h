#pragma once
// The program's side of the sync hooks: which Google profiles exist, which
// modules are on and whether the program is offline (the source), and
// starting or watching profile runs through the sync framework on the
// user-interface thread (the runner). The host makes one of each for a
// listener and hands the source to whoami too.

#include "ai/server/AISyncHooks.h"

#include <memory>
#include <vector>

class IAIListenerConnection;

class TAISyncProductSource : public IAISyncSource {
public:
    // Raises EArgumentNilException without a connection.
    explicit TAISyncProductSource(std::shared_ptr<IAIListenerConnection> Connection);
    // On a read transaction of its own on the listener's connection.
    std::vector<TAISyncAccount> Accounts() override;
    int EnabledMask() override;
    bool Offline() override;

private:
    std::shared_ptr<IAIListenerConnection> FConnection;
};

class TAISyncProductRunner : public IAISyncRunner {
public:
    // The job may take LimitMs to be taken by the user-interface thread and
    // this long to finish there.
    static constexpr int FinishMs = 5000;

    bool Start(const std::vector<int>& Ids, int LimitMs, std::vector<TAISyncRunState>& States,
               int& AlreadyRunning) override;
    bool Poll(const std::vector<int>& Ids, int RemainingMs, std::vector<TAISyncRunState>& States) override;

private:
    bool Run(const std::vector<int>& Ids, int LimitMs, bool StartRuns, std::vector<TAISyncRunState>& States,
             int& AlreadyRunning);
};

std::shared_ptr<IAISyncSource> AISyncProductSource(std::shared_ptr<IAIListenerConnection> Connection);
std::shared_ptr<IAISyncRunner> AISyncProductRunner();
