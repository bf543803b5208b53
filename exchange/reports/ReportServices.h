#pragma once
// Registers the reports as the shell asks for them (IReportShell: the report
// module made at start-up, the page setup, the printouts and the icon
// picture files) and fills the shell's entries of the mass mail and the
// label and envelope wizards.
void InstallReportServices();
