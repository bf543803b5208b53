#pragma once
// What the iCalendar import and export put behind the shell's entries and
// the seams of the modules; app/ calls this once at start-up.

struct TShellServices;

void InstallICalServices(TShellServices& Services);
