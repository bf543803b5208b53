#include "testing/FaultyFolder.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexatest {

namespace {

bool MountTmpfs(const QByteArray& path, unsigned long flags, const char* options) {
    return ::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options) == 0;
}

} // namespace

FaultyFolder::FaultyFolder(const TempFolder& parent, TFault fault, bool broken)
    : FPath(parent.File(QStringLiteral("faulty"))), FFault(fault) {
    if (!QDir().mkpath(FPath)) throw std::runtime_error("cannot make the faulty folder");
    // A full folder is a small file system of its own from the start, so
    // that files opened in it before Break() are on it too.
    if (fault == TFault::Full && MountTmpfs(QFile::encodeName(FPath), 0, "size=16k,mode=0700")) FMounted = true;
    if (broken) Break();
}

void FaultyFolder::Break() {
    const QByteArray path = QFile::encodeName(FPath);
    if (FFault == TFault::Unwritable) {
        if (MountTmpfs(path, MS_RDONLY, "size=64k,mode=0700")) {
            FMounted = true;
            FHow = "read-only file system";
        } else if (::geteuid() != 0) {
            ::chmod(path.constData(), 0500);
            FHow = "folder without write permission";
        } else {
            // Root passes permission checks: a plain file where the folder
            // should be refuses every file below it.
            QDir(FPath).removeRecursively();
            FBlocker = FPath;
            QFile blocker(FBlocker);
            if (!blocker.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot make the blocking file");
            FHow = "path below a plain file";
        }
        return;
    }
    if (FMounted) {
        QFile fill(FPath + QStringLiteral("/fill"));
        if (fill.open(QIODevice::Append)) {
            const QByteArray block(1024, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
        FHow = "full file system";
        return;
    }
    // Without mounting: no file of this process may grow past one byte.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    FOldLimit = (long long)limit.rlim_cur;
    std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    FLimited = true;
    FHow = "file size limit";
}

void FaultyFolder::Heal() {
    const QByteArray path = QFile::encodeName(FPath);
    if (FMounted && FFault == TFault::Full) {
        QFile::remove(FPath + QStringLiteral("/fill")); // room again, for the files open there too
    } else if (FMounted) {
        ::umount2(path.constData(), MNT_DETACH);
        FMounted = false;
    }
    if (FLimited) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(FOldLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FLimited = false;
    }
    if (!FBlocker.isEmpty()) {
        QFile::remove(FBlocker);
        FBlocker.clear();
    }
    QDir().mkpath(FPath);
    ::chmod(path.constData(), 0700);
}

bool FaultyFolder::CanMount() {
    static const bool can = [] {
        TempFolder probe;
        const QByteArray path = QFile::encodeName(probe.Path());
        if (!MountTmpfs(path, MS_RDONLY, "size=4k")) return false;
        ::umount2(path.constData(), MNT_DETACH);
        return true;
    }();
    return can;
}

FaultyFolder::~FaultyFolder() {
    Heal();
    if (FMounted) ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
}

} // namespace vexatest
