#pragma once
// The file imports of this library as the shell asks for them (IImportShell):
// registered by InstallExchangeFileEntries; a test registers it for its own
// scope through TShellInterfaceScope.
class IImportShell;

IImportShell& ExchangeImportShell();
