#pragma once
// The start-up registration of the Outlook layer: the store provider of the
// per-user catalogue when it names a store, the shell's Outlook interface
// (IOutlookShell) and the Outlook sync type. app/ calls it once.

void InstallOutlook();
