#include "core/db/DBEvents.h"

TDBEventProcedure::TDBEventProcedure(void (*proc)()) : FType(typeid(void)) {
    static_assert(sizeof(proc) <= KeySize);
    std::memcpy(FKey.data(), &proc, sizeof(proc));
    FCall = proc;
}

bool TDBEventProcedure::operator==(const TDBEventProcedure& other) const {
    return FReceiver == other.FReceiver && FType == other.FType && FKey == other.FKey;
}

bool TDBEventProcedure::Alive() const {
    return !FGuarded || !FGuard.isNull();
}

std::vector<TDBEvents::TProc>* TDBEvents::FProcs = nullptr;

void TDBEvents::RegisterEvent(TDBEventType AEventType, const TDBEventProcedure& AProc) {
    if (!FProcs) {
        // One list for the whole run; the process frees it at its end.
        static std::vector<TProc> procs;
        FProcs = &procs;
    }
    // A receiver that went away gives its place to none: drop it now, so
    // that a new object at the same address registers afresh.
    std::erase_if(*FProcs, [](const TProc& p) { return !p.Proc.Alive(); });
    for (const TProc& p : *FProcs)
        if (p.EventType == AEventType && p.Proc == AProc) return;
    FProcs->push_back({AEventType, AProc});
}

void TDBEvents::DoEvent(TDBEventType AEventType) {
    if (!FProcs) return;
    // A procedure may register further ones: walk a copy of what was there.
    const std::vector<TProc> procs = *FProcs;
    for (const TProc& p : procs)
        if (p.EventType == AEventType && p.Proc.Alive()) p.Proc();
}

int TDBEvents::Count() {
    if (!FProcs) return 0;
    int n = 0;
    for (const TProc& p : *FProcs)
        if (p.Proc.Alive()) ++n;
    return n;
}
