#pragma once
// The user's launcher entry of the program ("VexaPlanner.desktop" in the
// applications folder of $XDG_DATA_HOME): the desktop's launchers list the
// new-item tasks of its Desktop Actions, each starting a second copy with
// "/jumplist <word>", which the running copy takes over. Written by
// QSaveFile and only when its text changes. A small reader of the Desktop
// Entry format checks what is written (and is what tests read it with).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One task: the action's identifier (the "/jumplist" word), its title,
// the arguments after the program and the icon file (may be empty).
struct TLauncherTask {
    QString Action;
    QString Name;
    QString Arguments;
    QString Icon;
};

// What decides the tasks: the modules switched on (by module index), a
// mail account that can send, and the folder of the icon files (empty:
// tasks without icons).
struct TLauncherTaskInputs {
    std::array<bool, 8> ModuleEnabled{};
    bool CanSendMail = false;
    QString IconFolder;
};

// The task table in its order, for the modules that are on: events, to-dos,
// notes, contacts, mail (with a sending account), passwords.
std::vector<TLauncherTask> LauncherTasks(const TLauncherTaskInputs& Inputs);
// The icon file of a module's task: "<folder><module name>.png".
QString LauncherIconFile(const QString& Folder, int Module);
// Writes the module's icon file from its picture when it is missing; true
// when the file is there afterwards.
bool WriteModuleIconFile(int Module, const QString& FileName);

// The entry's text: the program's entry with its actions (none: no
// Actions key and no action groups).
QString LauncherEntryText(const QString& ProgramPath, const std::vector<TLauncherTask>& Tasks);
// Once the program is the desktop's mail program, the entry also takes
// "mailto:" links: MimeType x-scheme-handler/mailto and "%u" after the
// program in Exec. Every later rewrite keeps that while it is set.
void SetLauncherHandlesMail(bool Value);
bool LauncherHandlesMail();
// "$XDG_DATA_HOME/applications/VexaPlanner.desktop" ($HOME/.local/share
// when the variable is unset or not absolute).
QString LauncherEntryFile();
// Writes the text unless the file holds it already; true when written.
// The folder is made when missing; a failure is logged and answers false.
bool WriteLauncherEntryFile(const QString& FileName, const QString& Text);

// ---- The Desktop Entry format -----------------------------------------------

// One argument of an Exec key as the quoting rules want it: quoted when it
// holds a reserved character, with '"', '`', '$' and '\' escaped inside
// the quotes, '%' doubled. The string escapes of the file come on top
// (DesktopEntryEscape).
QString DesktopExecArgument(const QString& Argument);
// A value with the string escapes of the format (\\, \n, \t, \r, a
// leading \s).
QString DesktopEntryEscape(const QString& Value);

struct TDesktopEntryGroup {
    QString Name;
    QList<QPair<QString, QString>> Entries; // key (with locale) and unescaped value, in file order
    QString Value(const QString& Key) const;
    bool Has(const QString& Key) const;
};
struct TDesktopEntryFile {
    QList<TDesktopEntryGroup> Groups;
    QStringList Errors; // each rule broken, one line per case
    const TDesktopEntryGroup* Group(const QString& Name) const;
};
// Reads a file's text: comments and blank lines, group headers, keys
// unique within a group, groups unique, the string escapes undone.
TDesktopEntryFile ParseDesktopEntry(const QString& Text);
// The arguments of an Exec value (after the string escapes were undone);
// Error is set when the quoting is broken.
QStringList SplitDesktopExec(const QString& Exec, QString* Error);
// The rules of a launcher entry on top of the file's own: the first group
// is "Desktop Entry" with Type, Name and Exec; every action named in
// Actions has its "Desktop Action <name>" group with Name and Exec, and no
// action group is unnamed; every Exec splits.
QStringList CheckLauncherEntry(const TDesktopEntryFile& File);
