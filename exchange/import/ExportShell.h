#pragma once
// The file exports of this library as the shell asks for them (IExportShell):
// registered by InstallExchangeFileEntries; a test registers it for its own
// scope through TShellInterfaceScope.
class IExportShell;

IExportShell& ExchangeExportShell();
