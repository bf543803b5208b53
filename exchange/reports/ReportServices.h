#pragma once
// Fills the shell's report and printing entries: the report module made at
// start-up, the page setup and the icon picture files.
void InstallReportServices();
