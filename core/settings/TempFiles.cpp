/*
 * Collects file names under TempDir in one mutex-guarded list and deletes them in a single sweep,
 * logging each failure.
 */
#include "core/settings/TempFiles.h"

#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace {
std::mutex TempFilesLock;
QStringList TempFilesList;
} // namespace

void AddTempFileToDelete(const QString& FileName) {
    if (TempDir.isEmpty() || !QFileInfo(FileName).absoluteFilePath().startsWith(QFileInfo(TempDir).absoluteFilePath()))
        return;
    std::lock_guard<std::mutex> guard(TempFilesLock);
    if (!TempFilesList.contains(FileName)) TempFilesList.append(FileName);
}

QStringList TempFilesToDelete() {
    std::lock_guard<std::mutex> guard(TempFilesLock);
    return TempFilesList;
}

void DeleteTempFilesToDelete() {
    QStringList files;
    {
        std::lock_guard<std::mutex> guard(TempFilesLock);
        // Taking the whole list at once keeps disk work and logging outside the lock; a name added
        // meanwhile waits for the next call.
        files.swap(TempFilesList);
    }
    for (const QString& file : files)
        if (QFileInfo::exists(file) && !QFile::remove(file))
            AddLog(QStringLiteral("Temporary file could not be deleted: %1").arg(file));
}
