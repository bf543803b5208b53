#pragma once
// Start-up registration of the tags and links subsystem: fills the hooks of
// the lower layers (the tag strip and tag editing factories, the shell's
// tag explorer) that editors and module windows call.

// Installs the factories of the tag strip and the tag dialogs.
void InstallTagsModule();
// Registers the tag explorer for the shell and the modules (ITagExplorerShell).
void InstallTagsShellServices();

// The lists of this subsystem show items of every module: while another
// module than the current one is locked, or a module hides private items,
// the database password is confirmed first. False when it is not.
bool ConfirmPasswordForAllModules();
