#pragma once
// The per-user runtime folder (sockets of running copies, the named locks)
// and advisory file locks standing in for named mutexes.

#include <QString>

// QStandardPaths' runtime location + "/VexaPlanner/", made 0700 and checked
// to belong to this user; raises EOSError when that cannot be had.
// VEXA_RUNTIME_DIR, when set, replaces the base folder (tests).
QString RuntimeFolder();

// Makes `folder` (and its parents) with mode 0700 when missing; true when it
// exists afterwards, belongs to this user, is a real folder (no link) and
// no one else may enter it (its mode is tightened when it is ours).
bool MakePrivateFolder(const QString& folder);

// An flock() on a file or folder, released when the object goes.
class TFileLock {
public:
    enum TResult { lrLocked, lrHeldElsewhere, lrFailed };

    TFileLock() = default;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    ~TFileLock() { Release(); }

    // Opens `path` (a folder, or a file created 0600 when missing) and takes
    // a shared or exclusive lock without waiting.
    TResult TryLock(const QString& path, bool exclusive);
    // Changes the kind of a held lock without waiting; false when refused.
    bool Change(bool exclusive);
    void Release();
    bool Held() const { return FFd >= 0; }
    // errno of the last failure.
    int Error() const { return FError; }

private:
    int FFd = -1;
    int FError = 0;
};

// The lock behind a named mutex: the file `name` in the runtime folder.
QString NamedMutexPath(const QString& name);
