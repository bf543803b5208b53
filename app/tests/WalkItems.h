#pragma once
// The items the walk makes through the program's own windows, one of each
// kind, and the checks that find them again (in the module's list and in
// the database) after a restart.

namespace vexawalk {

void MakeEventThroughItsEditor();
void FindEventAfterRestart();

} // namespace vexawalk
