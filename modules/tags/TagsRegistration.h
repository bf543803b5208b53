#pragma once
// Start-up registration of the tags and links subsystem: fills the hooks of
// the lower layers (the tag strip and tag editing factories, the shell's
// tag explorer entry) that editors and module windows call.

struct TShellServices;

// Installs the factories of the tag strip and the tag dialogs.
void InstallTagsModule();
// Fills the shell's entries that open this subsystem's windows.
void InstallTagsShellServices(TShellServices& Services);
