#include "core/db/DBEvents.h"

std::vector<TDBEvents::TProc>* TDBEvents::FProcs = nullptr;

void TDBEvents::Register(TDBEventType AEventType, const TProcedureIdentity& identity,
                         std::function<void()> call) {
    if (!FProcs) {
        // One list for the whole run; the process frees it at its end.
        static std::vector<TProc> procs;
        FProcs = &procs;
    }
    // A receiver that went away keeps no place: drop it now, so that a new
    // object at the same address registers afresh.
    std::erase_if(*FProcs, [](const TProc& p) { return !p.Identity.Alive(); });
    for (const TProc& p : *FProcs)
        if (p.EventType == AEventType && p.Identity == identity) return;
    FProcs->push_back({AEventType, identity, std::move(call)});
}

void TDBEvents::DoEvent(TDBEventType AEventType) {
    if (!FProcs) return;
    // A procedure may register further ones: walk a copy of what was there.
    const std::vector<TProc> procs = *FProcs;
    for (const TProc& p : procs)
        if (p.EventType == AEventType && p.Identity.Alive()) p.Call();
}

int TDBEvents::Count() {
    if (!FProcs) return 0;
    int n = 0;
    for (const TProc& p : *FProcs)
        if (p.Identity.Alive()) ++n;
    return n;
}
