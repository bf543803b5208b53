#pragma once
// Password entries and groups between the two databases of a run, with the
// entries' field definitions, their attachments and both view layouts.
// Values travel as each side's connection reads and writes them, so a
// database with a data password and one without both read them.

#include <QtGlobal>

class TDBSyncRun;
class TPassEntry;

// Fields 801 and 802 equal (plain text, exact).
bool SamePassEntry(TPassEntry& Second, TPassEntry& First);
void SyncPasswords(TDBSyncRun& Run);
