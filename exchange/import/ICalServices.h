#pragma once
// What the iCalendar import puts behind the shell's entries and the seams
// of the modules (the exports are IExportShell's); app/ calls this once at start-up.

struct TShellServices;

void InstallICalServices(TShellServices& Services);
