#include "core/utils/FileUtils.h"

#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace {

// Wildcard match of a name: "*" any run, "?" one character.
bool MatchesMask(QStringView name, QStringView mask) {
    if (mask == u"*" || mask == u"*.*") return true;
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

QFileInfoList EntriesOf(const QString& folder, QDir::Filters filters) {
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

// A broken link exists too: its name is taken.
bool EntryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void DeleteMatching(const QString& folder, const QString& mask) {
    for (const QFileInfo& entry : EntriesOf(folder, QDir::AllEntries | QDir::System)) {
        const bool matches = MatchesMask(entry.fileName(), mask);
        if (entry.isSymLink()) {
            if (matches) QFile::remove(entry.filePath());
        } else if (entry.isDir()) {
            if (matches) {
                DeleteMatching(entry.filePath(), QStringLiteral("*"));
                QDir().rmdir(entry.filePath());
            } else {
                DeleteMatching(entry.filePath(), mask);
            }
        } else if (matches) {
            QFile::remove(entry.filePath());
        }
    }
}

QString XdgFolder(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // XDG says a relative value is invalid and must be ignored.
    if (QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) return {};
    return QDir::cleanPath(home + u'/' + fallback);
}

// A counter that UniqueFileName added earlier.
bool IsCounter(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    bool ok = false;
    return text.toInt(&ok) != 0 && ok;
}

QString ExtensionOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

QString WithFolderSeparator(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// "host:path" or "host/port:path"; a single letter before the colon is a drive.
bool HasServerPart(const QString& name) {
    const qsizetype colon = name.indexOf(u':');
    if (colon <= 1) return false;
    const QString server = name.left(colon);
    if (server.contains(u'\\')) return false;
    const qsizetype slash = server.indexOf(u'/');
    return slash < 0 || (slash > 0 && slash == server.lastIndexOf(u'/') && slash < server.size() - 1);
}

[[noreturn]] void RaisePackError(const QString& fileName, int code, const QString& why) {
    throw EOSError(code, QStringLiteral("Cannot pack the log file \"%1\": %2").arg(fileName, why));
}

// The error may belong to an archive or a source that is about to go, so its
// text is taken from a copy of our own.
[[noreturn]] void RaiseZipError(const QString& fileName, const zip_error_t* error) {
    zip_error_t copy;
    zip_error_init(&copy);
    zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
    const int code = zip_error_system_type(&copy) == ZIP_ET_SYS ? zip_error_code_system(&copy) : 0;
    const QString why = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    RaisePackError(fileName, code, why);
}

struct TZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using TZipSource = std::unique_ptr<zip_source_t, TZipSourceFree>;

// The archive is built in memory so that it reaches the disk only through
// WritePrivateFile, never with wider permissions.
QByteArray BuildArchive(const QString& fileName, const QString& entryName) {
    zip_error_t error;
    zip_error_init(&error);
    TZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) RaiseZipError(fileName, &error);
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) RaiseZipError(fileName, &error);
    // The archive now holds a reference; ours keeps the bytes after closing.
    zip_source_keep(buffer.get());

    zip_source_t* file = zip_source_file_create(QFile::encodeName(fileName).constData(), 0, 0, &error);
    if (!file) {
        zip_discard(archive);
        RaiseZipError(fileName, &error);
    }
    const zip_int64_t index =
        zip_file_add(archive, entryName.toUtf8().constData(), file, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(file);
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0 ||
        zip_close(archive) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)),
                      zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        RaiseZipError(fileName, &error);
    }

    if (zip_source_open(buffer.get()) < 0) RaiseZipError(fileName, zip_source_error(buffer.get()));
    QByteArray bytes;
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        bytes.append(chunk, qsizetype(got));
    if (got < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_source_error(buffer.get())),
                      zip_error_code_system(zip_source_error(buffer.get())));
        zip_source_close(buffer.get());
        RaiseZipError(fileName, &error);
    }
    zip_source_close(buffer.get());
    return bytes;
}

// Written whole, readable by the user alone from the first byte: a 0600
// temporary file beside the target, synced, then renamed over it.
void WritePrivateFile(const QString& logName, const QString& path, const QByteArray& bytes) {
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) RaisePackError(logName, errno, QString::fromLocal8Bit(std::strerror(errno)));
    qsizetype done = 0;
    int failure = 0;
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR) failure = errno;
        if (n > 0) done += n;
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temp.constData());
        RaisePackError(logName, failure,
                       QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(failure)), path));
    }
}

} // namespace

QString GetSpecialFolderPath(TSpecialFolder Folder) {
    switch (Folder) {
    case sfRoamingAppData:
        return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    case sfConfig:
        return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case sfCache:
        return XdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
    case sfState:
        return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    }
    return {};
}

void DeleteFolderTree(const QString& Folder, const QString& Mask) {
    if (Folder.isEmpty() || Mask.isEmpty()) return;
    DeleteMatching(Folder, Mask);
}

bool DeleteFolder(const QString& Folder) {
    if (Folder.isEmpty()) return false;
    DeleteFolderTree(Folder, QStringLiteral("*.*"));
    return QDir().rmdir(Folder);
}

void DeleteFilesIn(const QString& Folder, int Days, QDate Today) {
    if (!Today.isValid()) Today = QDate::currentDate();
    const QDateTime midnight(Today, QTime(0, 0));
    for (const QFileInfo& entry : EntriesOf(Folder, QDir::Files | QDir::NoSymLinks))
        if (entry.lastModified().addDays(Days) < midnight) QFile::remove(entry.filePath());
}

QString UniqueFileName(const QString& FileName) {
    if (!EntryExists(FileName)) return FileName;
    const QString ext = ExtensionOf(FileName);
    const QString stem = FileName.left(FileName.size() - ext.size());
    QString base = stem;
    for (qsizetype dash = stem.indexOf(u'-'); dash >= 0; dash = stem.indexOf(u'-', dash + 1))
        if (IsCounter(stem.mid(dash + 1))) {
            base = stem.left(dash);
            break;
        }
    for (int n = 1;; ++n) {
        const QString candidate = base + u'-' + QString::number(n) + ext;
        if (!EntryExists(candidate)) return candidate;
    }
}

QString ValidFileName(const QString& Text) {
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString result = Text.left(150);
    for (QChar& c : result)
        if (c.unicode() < 32 || forbidden.contains(c)) c = u'_';
    return result;
}

qint64 FileSizeOf(const QString& FileName) {
    if (FileName.isEmpty()) return -1;
    const QFileInfo info(QFileInfo(FileName).absoluteFilePath());
    if (!info.exists()) return -1;
    return info.isDir() ? 0 : info.size();
}

void ListFiles(const QString& Folder, const QString& Mask, QStringList& List) {
    List.clear();
    const QString prefix = WithFolderSeparator(Folder);
    for (const QFileInfo& entry : EntriesOf(Folder, QDir::Files))
        if (MatchesMask(entry.fileName(), Mask)) List.append(prefix + entry.fileName());
}

bool IsTempDatabase(const QString& FileName) {
    if (HasServerPart(FileName)) return false;
    const QString name = QFileInfo(FileName).fileName();
    return name.size() == 18 && name.startsWith(QLatin1String("temp."), Qt::CaseInsensitive);
}

QString NewTempFileName(const QString& Folder, const QString& Extension) {
    const QString prefix = WithFolderSeparator(Folder) + QStringLiteral("tmp");
    for (;;) {
        const QString candidate = prefix + QString::number(RandomBelow(1073741823)) + Extension;
        if (!EntryExists(candidate)) return candidate;
    }
}

void ZipAndDeleteLog(const QString& FileName) {
    if (FileName.isEmpty()) return;
    const QFileInfo info(FileName);
    if (!info.isFile()) RaisePackError(FileName, ENOENT, QStringLiteral("the file does not exist"));
    const QString source = info.absoluteFilePath();
    const QString ext = ExtensionOf(source);
    const QString zipName = source.left(source.size() - ext.size()) + QStringLiteral(".zip");
    if (zipName == source)
        RaisePackError(FileName, EINVAL, QStringLiteral("the file is a ZIP archive itself"));

    WritePrivateFile(FileName, zipName, BuildArchive(source, info.fileName()));
    if (!QFile::remove(source))
        RaisePackError(FileName, EACCES,
                       QStringLiteral("the archive was written but the file could not be deleted"));
}
