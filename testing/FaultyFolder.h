#pragma once
// A folder that refuses writes, for tests of code that must go on when its
// files cannot be written: unwritable (a read-only file system of its own
// where this process may mount one, else a folder without write permission,
// else, for root without mounting, a path below a plain file) or full (a
// small file system of its own, else a file size limit for this process).

#include <QString>

namespace vexatest {

class TempFolder;

class FaultyFolder {
public:
    enum class TFault { Unwritable, Full };
    // The folder is made below `parent`; it refuses writes from the start
    // unless `broken` is false (then from Break() on).
    FaultyFolder(const TempFolder& parent, TFault fault, bool broken = true);
    ~FaultyFolder();
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    // With a trailing "/", as the logs folder is kept.
    QString Path() const { return FPath + u'/'; }
    // Writes fail from now on, also to files already open (full only).
    void Break();
    // Writes work again from now on.
    void Heal();
    // Whether this process may mount a file system of its own (the full
    // fault without it limits the size of every file the process writes).
    static bool CanMount();
    // How the fault is made, for the test's messages.
    const char* How() const { return FHow; }

private:
    QString FPath;
    TFault FFault;
    QString FBlocker; // the plain file standing in the folder's way, if any
    bool FMounted = false;
    bool FLimited = false;
    long long FOldLimit = 0;
    const char* FHow = "";
};

} // namespace vexatest
