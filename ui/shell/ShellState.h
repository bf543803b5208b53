#pragma once
// Program-wide state of the shell that other windows read beside the main
// window: how this run started, the first idle pass, the exit and lock
// flags and the activity clock. The locked-module set is core/settings'
// LockedModules and the session-end flag core/utils' SessionEnding.
// User-interface thread only, except where a member is atomic.

#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <functional>

// The start counts as a start at logon ("/autorun").
extern bool StartedMinimized;
// Set at the end of window creation; the first idle pass clears it.
extern bool FirstIdlePending;
// Guard while the first idle pass runs.
extern bool FirstIdleRunning;
// File > Exit was used: closing never minimises instead.
extern bool ExitRequested;
// The database was closed by the whole-program auto-lock.
extern bool ProgramLocked;
// Input arrived while ProgramLocked; the next idle pass reopens.
extern bool ActivityWhileLocked;
// Tick of the last mouse or key input.
extern std::atomic<quint64> LastActivityTick;
// Copy of the shown module for other windows.
extern std::atomic<int> CurrentModule;
// Hot-key identifiers 100-107 (names "VexaHotKey" + n; registration is the
// hot-key unit's work).
extern std::array<QString, 8> HotKeyIds;
// A downloaded installer; it is never run by the program, only logged.
extern QString InstallerToRun;

// The shell's monotonic millisecond clock: 64 bits, so no wrap-around.
// Tests inject their own source; an empty one restores the real clock.
quint64 ShellTickCount();
void SetShellTickSource(std::function<quint64()> Source);

// One line of the main window's step log ("MainForm: DBOpen").
void ShellLog(const QString& Text);
// A step skipped for want of the interface or hook behind it (its name):
// logged once per name and run.
void ShellLogMissingService(const char* EntryName);
// Forgets which missing services were logged and resets the flags (tests).
void ResetShellStateForTesting();

// Message 1225: the attachments of the database changed. Posted to every
// widget that carries the Boolean property AttachmentFrameProperty (the
// attachment frames) and to every module window.
inline constexpr int AttachmentsChangedEventType = 1225;
inline constexpr const char* AttachmentFrameProperty = "VexaAttachmentFrame";
