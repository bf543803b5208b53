#pragma once
// What the iCalendar import puts behind the seams of the modules: an
// invitation attached to a message opened from the attachment panel (the
// file imports are IImportShell's, the exports IExportShell's); app/ calls
// this once at start-up.

void InstallICalServices();
