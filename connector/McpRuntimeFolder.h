#pragma once
// The folder VexaPro keeps its pipe socket and locks in, found by the same
// rule as the program's own (the connector cannot link it): VEXA_RUNTIME_DIR,
// else the user's XDG runtime folder, else the temporary folder's
// "runtime-<user>"; then "/VexaPlanner/". The connector never creates it.

#include <string>

// The cleaned base with "/VexaPlanner/" appended (ends with "/").
std::string McpRuntimeFolder();
// As Qt cleans a path: no doubled, "." or trailing "/", ".." resolved.
std::string CleanPath(const std::string& Path);

enum TMcpFolderState { fsMissing, fsPrivate, fsNotPrivate };
// A real folder (no link) of this user with no group or other bits.
TMcpFolderState RuntimeFolderState(const std::string& Folder);
// An open object of this user with no group or other bits.
bool IsPrivateObject(int Fd);
// A copy of VexaPro of this user runs: its hand-off socket ("handoff-" and
// its process id) lies in the folder and that process is alive. It tells a
// running VexaPro that does not take AI connections from one not running.
bool VexaProRunning(const std::string& Folder);
