/*
 * Finds and prepares the user's runtime folder and takes advisory locks on paths, such as those
 * NamedMutexPath builds inside it. The folder is checked again at every request, so a caller gets
 * either a checked path or an exception. A lock lasts as long as its object keeps the descriptor
 * open.
 */
#include "core/settings/RuntimeFolder.h"

#include "core/platform/VexaError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool MakePrivateFolder(const QString& folder) {
    // The cleaned path has no trailing slash; with one, lstat would follow a link instead of
    // reporting it.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    QDir().mkpath(QFile::decodeName(path));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

QString RuntimeFolder() {
    QString base = qEnvironmentVariable("VEXA_RUNTIME_DIR");
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(::getuid());
    const QString folder = QDir::cleanPath(base) + QStringLiteral("/VexaPlanner/");
    if (!MakePrivateFolder(folder))
        throw EOSError(errno, QStringLiteral("The runtime folder %1 is not private to this user").arg(folder));
    return folder;
}

QString NamedMutexPath(const QString& name) {
    return RuntimeFolder() + name;
}

TFileLock::TResult TFileLock::TryLock(const QString& path, bool exclusive) {
    // A lock held before is given up even if the new attempt fails.
    Release();
    const QByteArray p = QFile::encodeName(path);
    int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    // Reached for a plain file and for a missing one, as O_DIRECTORY without O_CREAT opens
    // neither.
    if (fd < 0) fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FError = errno;
        return lrFailed;
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // Kept before close, which may set errno itself.
        FError = errno;
        ::close(fd);
        return FError == EWOULDBLOCK ? lrHeldElsewhere : lrFailed;
    }
    FFd = fd;
    FError = 0;
    return lrLocked;
}

bool TFileLock::Change(bool exclusive) {
    if (FFd < 0) return false;
    if (::flock(FFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        FError = errno;
        return false;
    }
    return true;
}

void TFileLock::Release() {
    if (FFd >= 0) {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
}
