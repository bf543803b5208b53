#pragma once
// The File menu's imports the walk gives through the menus as a user does,
// with the file dialog answered by a file the walk writes.

namespace vexawalk {

// Each CSV import (contacts, password entries, events, to-dos) chosen from
// File > Import opens the column dialog over the chosen file; Cancel closes
// it and nothing is imported.
void OpenEachCSVImportFromTheFileMenu();

} // namespace vexawalk
