#pragma once
// The program's course: hand standard input and output over to the copy
// beside VexaPro when started from an extension folder, or serve here.

#include <string>

// The program path of the registered vexaai:// handler, read from the XDG
// association and its desktop entry; empty when there is none.
std::string RegisteredProgramPath();
bool TryHandOver(int& ExitCode);
bool HandOver(const std::string& ProgramPath, const std::string& VersionText,
              const std::string& ExtensionFolder, int& ExitCode, std::string& ErrorText);
int RunConnector();
