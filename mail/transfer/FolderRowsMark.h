#pragma once
// A folder's message and pairing rows told unchanged without reading them
// out, so that a worker takes a folder it found in order as it is.

#include <QtGlobal>

class TDB;

// One value of the folder's message rows and of its pairing rows of the
// given sync type and account: moved by any row added, deleted, moved or
// changed since (the count of the rows and their record versions). -1 when
// the engine tells no versions; then nothing may be taken as unchanged.
qint64 FolderRowsMark(TDB& DB, qint64 idFolder, qint64 idAccount, int SyncType);
