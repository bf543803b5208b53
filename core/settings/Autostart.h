#pragma once
// Start at logon through the user's XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/VexaPlanner.desktop). No entry: off; an entry
// of ours: on; an entry the user switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false): off, and left alone.

#include <QString>

enum class TStartupTaskState { Disabled, DisabledByUser, Enabled };

TStartupTaskState StartupTaskState();
bool StartupTaskEnabled();
// False when the user switched the entry off: the program does not override that.
bool StartupTaskChangeable();
// Enabling writes the entry atomically and reads it back; the result says
// whether it is on afterwards. Disabling deletes our entry.
bool SetStartupTaskEnabled(bool enable);

// The entry's file name and the Exec value written for a program file: the
// path quoted by the Desktop Entry rules, then " /autorun".
QString AutostartEntryFileName();
QString AutostartExecValue(const QString& programFile);
