#pragma once
// Fills the main window's vCard entries (File > Import, a .vcf file handed
// to the program, the contacts' "send via mail") with the vCard files of
// this library (the export is IExportShell's). app/ calls it at start-up.

struct TShellServices;

void InstallVCardServices(TShellServices& Services);
