#pragma once
// Ends the application's event loop when one of the signals arrives, so that
// the normal exit path (settings written back) runs.

#include <csignal>
#include <initializer_list>

void QuitOnSignals(std::initializer_list<int> signalNumbers);
// Installs the handlers of QuitOnSignals again, over any that a library put
// in their place meanwhile (the database client catches SIGINT and SIGTERM
// when it connects for the first time).
void ReclaimQuitSignals();
