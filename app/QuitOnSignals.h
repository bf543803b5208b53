#pragma once
// Ends the application's event loop when one of the signals arrives, so that
// the normal exit path (settings written back) runs.

#include <csignal>
#include <functional>
#include <initializer_list>

void QuitOnSignals(std::initializer_list<int> signalNumbers);
// What the first of the signals does instead of ending the loop (the main
// window closes by its orderly path); the next one ends the loop. An empty
// handler (the default) ends the loop at once.
void SetFirstQuitSignalHandler(std::function<void()> handler);
// Whether a quit signal has come. From the first one on, every modal dialog
// (a question open then, one asked afterwards by the start or the orderly
// exit) is answered as if cancelled: its own event loop would otherwise keep
// the program waiting for the user.
bool QuitSignalReceived();
// Installs the handlers of QuitOnSignals again, over any that a library put
// in their place meanwhile (the database client catches SIGINT and SIGTERM
// when it connects for the first time).
void ReclaimQuitSignals();

// SIGINT and SIGTERM are held back for the calling thread and every thread
// it starts afterwards (the database engine's among them), so that only the
// thread that accepts them again ever runs a handler: a library handler
// running on an engine thread while the database is attached hangs the exit.
void HoldQuitSignals();
void AcceptQuitSignals();
