#pragma once
// Program-wide state of this run that the item model reads and the windows
// set: the password-locked modules and the one unlocked at present, and the
// access mask chosen last in the user-selection dialog. None of it is kept
// in the settings file.

#include <QtGlobal>
#include <atomic>

// Bit m: module m (0 Today … 7 trash) is locked by a password.
extern std::atomic<quint32> LockedModules;
// The module whose password was entered; -1 for none.
extern std::atomic<int> UnlockedModule;
// The OR of the users' bits chosen in the user-selection dialog; all bits
// until a choice was made.
extern std::atomic<quint64> CustomAccessMask;

// Whether texts of the module are hidden: locked and not the unlocked one.
// A kind without a module (-1) is never hidden.
bool IsModuleLocked(int module);
