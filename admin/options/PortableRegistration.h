#pragma once
// What portable mode registers with the desktop for the program: the
// ".vexa" file type (a shared-mime-info package), the "vexa" URL protocol,
// one desktop entry that opens both, their lines in mimeapps.list, and the
// desktop and application-menu links. Every file is written whole and
// atomically; removal takes exactly these files and lines away.

#include <QString>

// $XDG_DATA_HOME and $XDG_CONFIG_HOME (the defaults below $HOME when unset
// or relative).
QString PortableDataHome();
QString PortableConfigHome();

// "$XDG_DATA_HOME/mime/packages/vexa-database.xml",
// "$XDG_DATA_HOME/applications/vexa-database.desktop",
// "$XDG_CONFIG_HOME/mimeapps.list".
QString DatabaseMimePackageFile();
QString DatabaseDesktopEntryFile();
QString PortableMimeAppsFile();

// The entry exists and its Exec names Program.
bool DatabaseTypeRegistered(const QString& Program);
void RegisterDatabaseType(const QString& Program);
void UnregisterDatabaseType();

// The desktop link ("Vexa Pro.desktop" on the desktop) and the menu group
// ("$XDG_DATA_HOME/applications/Vexa Pro/", with a trailing "/").
QString DesktopLinkFile();
QString StartMenuGroupFolder();
// The group's program, help and web site entries.
void CreateStartMenuGroup(const QString& Group, const QString& Program);
