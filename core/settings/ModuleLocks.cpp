/*
 * Answers from atomics whether a module is locked; the range check keeps the shift within 32 bits.
 */
#include "core/settings/ModuleLocks.h"

std::atomic<quint32> LockedModules{0};
std::atomic<int> UnlockedModule{-1};
std::atomic<quint64> CustomAccessMask{~quint64(0)};

bool IsModuleLocked(int module) {
    if (module < 0 || module > 31) return false;
    return (LockedModules.load() & (quint32(1) << module)) != 0 && UnlockedModule.load() != module;
}
