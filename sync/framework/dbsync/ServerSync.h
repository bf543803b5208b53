#pragma once
// The adapter of server profiles: opens the profile's database on a
// database server and runs a database-to-database sync against the sync
// thread's own connection.

#include <memory>

class TDB;
class TDatabase;
class TThreadParam;
class QString;

// DB itself when it is a program database object; else a program database
// object opened on the same file with the same login and data password,
// kept in Opened. Sync threads and the main window's clones hand over plain
// connections, which the database-to-database run cannot take.
TDatabase& AsProgramDatabase(TDB& DB, std::unique_ptr<TDatabase>& Opened);

// The connection name of a profile's database: a drive-share Login
// through ServerDatabaseName, else the URL's server (leading "\\" taken
// off), ":" and the Login.
QString ServerProfileDatabaseName(const TThreadParam& Profile);

// Raises "DB open error!\r\n" and the name when the database does not
// open; any error is logged and goes on to the calling thread.
void RunServerSync(TDB& DB, TThreadParam& Profile);

// Registers RunServerSync as the adapter of server profiles; called once
// at start-up.
void RegisterServerSyncAdapter();
