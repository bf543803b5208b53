/*
 * Finds the user's standard folders, matches names against masks, lists, names and deletes files,
 * packs a log into a ZIP archive and keeps the keyboard shortcuts. The folder deletions pass
 * RefuseToDeleteIn before they touch anything. The functions that choose a free name only look
 * whether it is taken and create nothing. Packing a log builds the archive in memory, writes it to
 * disk and removes the log last. The shortcut settings are shared between threads behind one
 * mutex.
 */
#include "core/utils/FileUtils.h"

#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"
#include "core/utils/UIValues.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace {

// Wildcard match of a name: "*" any run, "?" one character, letters
// without case.
bool WildcardMatch(QStringView name, QStringView mask) {
    const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        // The mask's star is kept out of the plain comparison: a file name may itself contain "*",
        // and matching the two as letters would use up the wildcard.
        if (m < mask.size() && (mask[m] == u'?' || (mask[m] != u'*' && same(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. For "abcbd" and "a*bd" the star first takes nothing, and "b" matches but "c"
            // fails against "d"; it then grows to "b" and to "bc", after which "bd" fits.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty rest, so "log*" also takes "log".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool MatchesMask(QStringView name, QStringView mask) {
    return MatchesFileMask(name, mask);
}

// The folders no deletion may start from: a missing name (the current
// folder) and the root.
bool RefuseToDeleteIn(const QString& folder, const char* what) {
    // The path is made absolute and cleaned before the comparison, so "/home/.." is recognised as
    // the root too. True means refused, and the caller must stop.
    if (!folder.isEmpty() && QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) != QLatin1String("/"))
        return false;
    qWarning("%s: refusing to delete in \"%s\"", what, qUtf8Printable(folder));
    return true;
}

// Lock guards ShortCuts; the functions that read or change it hold the lock for the whole access.
struct TSharedSettings {
    QMutex Lock;
    TShortCutSettings ShortCuts;
};

TSharedSettings& Shared() {
    static TSharedSettings settings;
    return settings;
}

// Hidden entries are included whatever the filters. "." and ".." must stay out, or DeleteMatching
// would climb into the parent folder.
QFileInfoList EntriesOf(const QString& folder, QDir::Filters filters) {
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

// A broken link exists too: its name is taken.
bool EntryExists(const QString& path) {
    // exists() follows a link and is false when its target is gone, hence the second test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The mask applies at every depth: a folder whose name does not match is still searched, while one
// that matches is emptied with "*" and then removed.
void DeleteMatching(const QString& folder, const QString& mask) {
    for (const QFileInfo& entry : EntriesOf(folder, QDir::AllEntries | QDir::System)) {
        const bool matches = MatchesMask(entry.fileName(), mask);
        // Links are sorted out before isDir(), which follows them: descending through a link would
        // delete files in the folder it points to. Only the link itself is removed.
        if (entry.isSymLink()) {
            if (matches) QFile::remove(entry.filePath());
        } else if (entry.isDir()) {
            if (matches) {
                DeleteMatching(entry.filePath(), QStringLiteral("*"));
                // rmdir takes only an empty folder, so one that still holds an entry that could
                // not be deleted stays.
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
    // An unset variable reads as empty, which is not absolute either, and so leads to the fallback
    // below HOME. Without an absolute HOME the result is empty, and callers have to expect that.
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
    // The digit test above has already turned away "-5" and "+5", which toInt would accept. "0",
    // "00" and a number too large for int, such as 2147483648, are no counters.
    return text.toInt(&ok) != 0 && ok;
}

// A dot before the last slash belongs to a folder: "/a.b/log" has no extension, "/a.b/log.txt" has
// ".txt". With neither character both positions are -1 and the result is empty.
QString ExtensionOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

// An empty folder stays empty, because a slash alone would turn the current folder into the root.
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
    // One slash is allowed, with text on both sides: "srv/3050:/data/x" has the server part
    // "srv/3050", while "/data/a:b" begins with a slash and is a local path.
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
    // Only a system error has an errno to pass on; for libzip's own errors the code is 0 and the
    // text tells what happened.
    const int code = zip_error_system_type(&copy) == ZIP_ET_SYS ? zip_error_code_system(&copy) : 0;
    const QString why = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    RaisePackError(fileName, code, why);
}

// Lets the unique_ptr give up our reference on every way out of BuildArchive, exceptions included.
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

    // This only describes the file; its contents are read during zip_close, so a read error shows
    // up there.
    zip_source_t* file = zip_source_file_create(QFile::encodeName(fileName).constData(), 0, 0, &error);
    if (!file) {
        zip_discard(archive);
        RaiseZipError(fileName, &error);
    }
    const zip_int64_t index =
        zip_file_add(archive, entryName.toUtf8().constData(), file, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
    // to free.
    if (index < 0) zip_source_free(file);
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0 ||
        zip_close(archive) < 0) {
        // The error belongs to the archive, so it is copied before zip_discard frees it. A failed
        // zip_close leaves the archive open, which is why the discard fits all three failures.
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)),
                      zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        RaiseZipError(fileName, &error);
    }

    // The archive handle is gone after a successful close, but the kept buffer holds the finished
    // bytes and is opened for reading.
    if (zip_source_open(buffer.get()) < 0) RaiseZipError(fileName, zip_source_error(buffer.get()));
    QByteArray bytes;
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        bytes.append(chunk, qsizetype(got));
    // The loop ends both at the end of the data (0) and on an error (negative); only this test
    // tells a complete archive from a broken read.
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
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    // mkostemp writes the final name over the X's, so the array must be writable and is used again
    // below.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) RaisePackError(logName, errno, QString::fromLocal8Bit(std::strerror(errno)));
    qsizetype done = 0;
    int failure = 0;
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is tried again and a partial one continues from where it stopped;
        // any other error ends the loop.
        if (n < 0 && errno != EINTR) failure = errno;
        if (n > 0) done += n;
    }
    // The sync comes before the rename, so that the final name does not stand for data that has
    // not reached the disk.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // The file is closed even after a failure, but the first error is the one kept.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) failure = errno;
    // The errno was saved in failure, so removing the temporary file cannot change what is
    // reported.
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
    case sfDesktop: {
        // Read from the user-dirs file; Qt falls back to ~/Desktop.
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home)) return {};
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return desktop.isEmpty() ? QDir::cleanPath(home + QStringLiteral("/Desktop"))
                                 : QDir::cleanPath(desktop);
    }
    case sfPrograms: {
        const QString data = GetSpecialFolderPath(sfRoamingAppData);
        return data.isEmpty() ? QString() : data + QStringLiteral("/applications");
    }
    }
    return {};
}

// Both application data numbers lead to the same folder, and an unknown number gives an empty
// path.
QString GetSpecialFolderPath(int CSIDL) {
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return GetSpecialFolderPath(sfDesktop);
    case CSIDL_PROGRAMS:
        return GetSpecialFolderPath(sfPrograms);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return GetSpecialFolderPath(sfRoamingAppData);
    default:
        return {};
    }
}

bool MatchesFileMask(QStringView Name, QStringView Mask) {
    // "*.*" has to be caught here because WildcardMatch would insist on a dot and miss a name like
    // "README". DeleteFolder relies on it to empty a folder completely.
    if (Mask == u"*" || Mask == u"*.*") return true;
    if (WildcardMatch(Name, Mask)) return true;
    // "name.*" also takes the name without any extension, as the shell does.
    return Mask.endsWith(u".*") && !Name.contains(u'.') && WildcardMatch(Name, Mask.chopped(2));
}

// A folder type above 0 selects the configured folder. Otherwise it is the database's own, with
// its slash: "/data/my.db" gives "/data/", and a bare file name gives an empty text.
QString GetBackupFolder(const QString& DBFileName) {
    if (UIValues::Backup::FolderType.Get() > 0) return WithFolderSeparator(UIValues::Backup::Folder.Get());
    const qsizetype slash = DBFileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : DBFileName.left(slash + 1);
}

void DeleteFolderTree(const QString& Folder, const QString& Mask) {
    if (RefuseToDeleteIn(Folder, "DeleteFolderTree") || Mask.isEmpty()) return;
    DeleteMatching(Folder, Mask);
}

// The contents go first because rmdir needs an empty folder. The result is false when an entry
// could not be deleted or the folder does not exist.
bool DeleteFolder(const QString& Folder) {
    if (RefuseToDeleteIn(Folder, "DeleteFolder")) return false;
    DeleteFolderTree(Folder, QStringLiteral("*.*"));
    return QDir().rmdir(Folder);
}

void DeleteFilesIn(const QString& Folder, int Days, QDate Today) {
    if (RefuseToDeleteIn(Folder, "DeleteFilesIn")) return;
    if (!Today.isValid()) Today = QDate::currentDate();
    // Age is measured from the start of Today, not from the present moment, so the time of the
    // call makes no difference. With Days 1, a file changed yesterday at 00:00 lands exactly on
    // midnight and stays; one changed a minute earlier goes.
    const QDateTime midnight(Today, QTime(0, 0));
    // Only files directly in Folder are considered; subfolders and links are left alone.
    for (const QFileInfo& entry : EntriesOf(Folder, QDir::Files | QDir::NoSymLinks))
        if (entry.lastModified().addDays(Days) < midnight) QFile::remove(entry.filePath());
}

QString UniqueFileName(const QString& FileName) {
    if (!EntryExists(FileName)) return FileName;
    const QString ext = ExtensionOf(FileName);
    const QString stem = FileName.left(FileName.size() - ext.size());
    QString base = stem;
    // An old counter is replaced, not extended: for a taken "report-2.txt" the base becomes
    // "report" and the search starts at "report-1.txt". In "a-1-2" the rest "1-2" is no counter
    // but "2" is, so the base is "a-1".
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
    // The limit is 150 UTF-16 units, one fewer when the cut would separate the halves of a
    // surrogate pair.
    qsizetype length = qMin<qsizetype>(Text.size(), 150);
    if (length == 150 && Text[149].isHighSurrogate() && Text.size() > 150 && Text[150].isLowSurrogate())
        --length;
    QString result = Text.left(length);
    // Stays true for an empty text as well, so that one also becomes "_".
    bool onlyDotsAndBlanks = true;
    for (QChar& c : result) {
        // Replaced one for one, so the length is kept: "a/b:c" becomes "a_b_c". The next test sees
        // the replacement, and a lone ":" therefore counts as a real character.
        if (c.unicode() < 32 || forbidden.contains(c)) c = u'_';
        if (c != u'.' && c != u' ') onlyDotsAndBlanks = false;
    }
    // "." and ".." name the folder and its parent; blanks alone no file.
    return onlyDotsAndBlanks ? QStringLiteral("_") : result;
}

// -1 means an empty name or nothing there, which a caller can tell apart from 0 for a folder or an
// empty file.
qint64 FileSizeOf(const QString& FileName) {
    if (FileName.isEmpty()) return -1;
    const QFileInfo info(QFileInfo(FileName).absoluteFilePath());
    if (!info.exists()) return -1;
    return info.isDir() ? 0 : info.size();
}

// List is replaced, not extended. The names come in no set order, with Folder in front as it was
// given, so a relative folder gives relative names.
void ListFiles(const QString& Folder, const QString& Mask, QStringList& List) {
    List.clear();
    const QString prefix = WithFolderSeparator(Folder);
    for (const QFileInfo& entry : EntriesOf(Folder, QDir::Files))
        if (MatchesMask(entry.fileName(), Mask)) List.append(prefix + entry.fileName());
}

bool IsTempDatabase(const QString& FileName) {
    if (HasServerPart(FileName)) return false;
    const QString name = QFileInfo(FileName).fileName();
    // Besides the prefix "temp." the name must have exactly 13 more characters, 18 in all.
    return name.size() == 18 && name.startsWith(QLatin1String("temp."), Qt::CaseInsensitive);
}

// Extension is appended as it stands and must bring its own dot. The file is not created here;
// that is left to the caller.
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
    // For a log already named ".zip" the archive would replace its own source, and the removal
    // below would then delete it.
    if (zipName == source)
        RaisePackError(FileName, EINVAL, QStringLiteral("the file is a ZIP archive itself"));

    // A failure in either step throws, so the log is removed only once the archive stands complete
    // under its final name.
    WritePrivateFile(FileName, zipName, BuildArchive(source, info.fileName()));
    if (!QFile::remove(source))
        RaisePackError(FileName, EACCES,
                       QStringLiteral("the archive was written but the file could not be deleted"));
}

// Returns a copy made under the lock, so later changes by other threads do not reach the caller's
// settings.
TShortCutSettings ShortCutSettings() {
    QMutexLocker lock(&Shared().Lock);
    return Shared().ShortCuts;
}

void SetShortCutSettings(const TShortCutSettings& Settings) {
    QMutexLocker lock(&Shared().Lock);
    Shared().ShortCuts = Settings;
}

TShortCut GetShortCut(int ActionID, bool OnlyEnabled) {
    QMutexLocker lock(&Shared().Lock);
    const TShortCutSettings& settings = Shared().ShortCuts;
    if (OnlyEnabled && !settings.Enabled) return 0;
    bool ok = false;
    // Values keeps decimal texts under the action number as text. A missing entry, a text that is
    // no number, or a value above 0xFFFF counts as no shortcut.
    const uint value = settings.Values.value(QString::number(ActionID)).trimmed().toUInt(&ok);
    return ok && value <= 0xFFFF ? TShortCut(value) : 0;
}

void SetShortCut(int ActionID, TShortCut ShortCut) {
    QMutexLocker lock(&Shared().Lock);
    Shared().ShortCuts.Values.insert(QString::number(ActionID), QString::number(ShortCut));
}

namespace {

// Keypad tells apart virtual keys that share a Qt key: 0x6D and 0xBD are both Key_Minus, the first
// on the keypad. The table is read in both directions.
struct TKeyPair {
    quint8 VirtualKey;
    int Key;
    bool Keypad;
};

// The virtual keys that have a Qt key; letters, digits and F-keys follow
// below by range.
constexpr TKeyPair KeyTable[] = {
    {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false},          {0x0C, Qt::Key_Clear, false},
    {0x0D, Qt::Key_Return, false},    {0x13, Qt::Key_Pause, false},        {0x1B, Qt::Key_Escape, false},
    {0x20, Qt::Key_Space, false},     {0x21, Qt::Key_PageUp, false},       {0x22, Qt::Key_PageDown, false},
    {0x23, Qt::Key_End, false},       {0x24, Qt::Key_Home, false},         {0x25, Qt::Key_Left, false},
    {0x26, Qt::Key_Up, false},        {0x27, Qt::Key_Right, false},        {0x28, Qt::Key_Down, false},
    {0x2C, Qt::Key_Print, false},     {0x2D, Qt::Key_Insert, false},       {0x2E, Qt::Key_Delete, false},
    {0x2F, Qt::Key_Help, false},      {0x5D, Qt::Key_Menu, false},         {0x6A, Qt::Key_Asterisk, true},
    {0x6B, Qt::Key_Plus, true},       {0x6D, Qt::Key_Minus, true},         {0x6E, Qt::Key_Period, true},
    {0x6F, Qt::Key_Slash, true},      {0xBA, Qt::Key_Semicolon, false},    {0xBB, Qt::Key_Equal, false},
    {0xBC, Qt::Key_Comma, false},     {0xBD, Qt::Key_Minus, false},        {0xBE, Qt::Key_Period, false},
    {0xBF, Qt::Key_Slash, false},     {0xC0, Qt::Key_QuoteLeft, false},    {0xDB, Qt::Key_BracketLeft, false},
    {0xDC, Qt::Key_Backslash, false}, {0xDD, Qt::Key_BracketRight, false}, {0xDE, Qt::Key_Apostrophe, false},
};

} // namespace

QKeySequence ShortCutToKeySequence(TShortCut ShortCut) {
    // The low byte is the virtual key and the modifiers are separate flags. 0x74 lies 4 above 0x70
    // and so becomes F5; with scCtrl set the result is Ctrl+F5.
    const int vk = ShortCut & 0xFF;
    int key = 0;
    bool keypad = false;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = vk; // Qt's keys of digits and letters are their ASCII codes
    else if (vk >= 0x60 && vk <= 0x69) {
        key = Qt::Key_0 + (vk - 0x60);
        keypad = true;
    } else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else
        for (const TKeyPair& pair : KeyTable)
            if (pair.VirtualKey == vk) {
                key = pair.Key;
                keypad = pair.Keypad;
                break;
            }
    // Modifiers without a known key make no shortcut, so the sequence is empty.
    if (key == 0) return {};
    Qt::KeyboardModifiers modifiers;
    if (ShortCut & scShift) modifiers |= Qt::ShiftModifier;
    if (ShortCut & scCtrl) modifiers |= Qt::ControlModifier;
    if (ShortCut & scAlt) modifiers |= Qt::AltModifier;
    if (keypad) modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

// Only the first key combination of a sequence counts. Key_Enter and Key_Return share 0x0D, so a
// converted Enter comes back as Return.
TShortCut KeySequenceToShortCut(const QKeySequence& Sequence) {
    if (Sequence.isEmpty()) return 0;
    const QKeyCombination combination = Sequence[0];
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    int vk = 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = keypad ? 0x60 + (key - Qt::Key_0) : key;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Enter)
        vk = 0x0D;
    else {
        // The keypad's own entry first, then the main keyboard's.
        for (const TKeyPair& pair : KeyTable)
            if (pair.Key == key && pair.Keypad == keypad) {
                vk = pair.VirtualKey;
                break;
            }
        // The second pass ignores the keypad flag: Home pressed on the keypad has no entry of its
        // own and still finds 0x24.
        if (vk == 0)
            for (const TKeyPair& pair : KeyTable)
                if (pair.Key == key) {
                    vk = pair.VirtualKey;
                    break;
                }
    }
    if (vk == 0) return 0;
    TShortCut result = TShortCut(vk);
    if (modifiers.testFlag(Qt::ShiftModifier)) result |= scShift;
    if (modifiers.testFlag(Qt::ControlModifier)) result |= scCtrl;
    if (modifiers.testFlag(Qt::AltModifier)) result |= scAlt;
    return result;
}
