#pragma once
// The program as the desktop's mail program: its launcher entry takes
// "mailto:" links, and the user's mimeapps.list names that entry as the
// default handler of x-scheme-handler/mailto. The list is rewritten
// atomically with every other line kept as it was.

#include <QString>
#include <QStringList>

// "VexaPlanner.desktop", the launcher entry's file name.
QString LauncherEntryFileName();
// "$XDG_CONFIG_HOME/mimeapps.list" ($HOME/.config when unset or relative).
QString MimeAppsListFile();
// The list's text with mailto's default set to the entry: the key of
// [Default Applications] replaced (or added, with the group when missing).
QString SetDefaultMailHandler(const QString& MimeAppsText, const QString& DesktopFile);
// The desktop file that [Default Applications] names first for mailto.
QString DefaultMailHandler(const QString& MimeAppsText);
// True when mimeapps.list names the entry and the entry (valid by the
// launcher rules) takes mailto links with "%u" in its Exec.
bool IsDefaultMailProgram(const QString& MimeAppsFile, const QString& LauncherFile);
// Writes both files; false (logged) when either cannot be written.
bool RegisterMailProgram(const QString& MimeAppsFile, const QString& LauncherFile, const QString& ProgramPath);
// A first argument that is a "mailto:" link (any case) becomes "/mailto:"
// and the rest, so the command-line rules of a start apply to it.
QStringList RewriteMailtoArgument(QStringList Arguments);
