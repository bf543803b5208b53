#pragma once
// Start-up registration of the tags and links subsystem: fills the hooks of
// the lower layers (the tag strip and tag editing factories, the shell's
// tag explorer entry) that editors and module windows call.

struct TShellServices;

// Installs the factories of the tag strip and the tag dialogs.
void InstallTagsModule();
// Fills the shell's entries that open this subsystem's windows.
void InstallTagsShellServices(TShellServices& Services);

// The lists of this subsystem show items of every module: while another
// module than the current one is locked, or a module hides private items,
// the database password is confirmed first. False when it is not.
bool ConfirmPasswordForAllModules();
