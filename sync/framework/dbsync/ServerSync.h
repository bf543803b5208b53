#pragma once
// The adapter of server profiles: opens the profile's database on a
// database server and runs a database-to-database sync against the sync
// thread's own connection.

class TDB;
class TThreadParam;
class QString;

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
