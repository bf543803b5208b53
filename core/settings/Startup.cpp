#include "core/settings/Startup.h"

#include "core/platform/SecretStore.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Tags.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <ctime>
#include <mutex>

#ifndef VEXA_GOOGLE_REDIRECT_SCHEME
#define VEXA_GOOGLE_REDIRECT_SCHEME ""
#endif

const QString CF_VexaToDo = QStringLiteral("application/x-vexa-todo");
const QString CF_VexaMessage = QStringLiteral("application/x-vexa-message");
const QString CF_VexaLink = QStringLiteral("application/x-vexa-link");
const QString CF_HTML = QStringLiteral("text/html");
const QString CF_RTF = QStringLiteral("text/rtf");
const QString CF_VexaTags = QStringLiteral("application/x-vexa-tags");
const QString CF_VexaNote = QStringLiteral("application/x-vexa-note");

TFileLock SingleCopyMutex;

namespace {
bool Initialized = false;
bool Finalized = false;
TStartOutcome Outcome = TStartOutcome::soStart;
// Every copy holds TempDir shared; only a copy that gets it exclusively
// (no other copy uses it) may empty it.
TFileLock TempDirLock;

std::mutex& DeleteOnExitLock() {
    static std::mutex m;
    return m;
}
QStringList& DeleteOnExitList() {
    static QStringList list;
    return list;
}
QHash<int, QCursor>& Cursors() {
    static QHash<int, QCursor> cursors;
    return cursors;
}

void Log(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Startup"), text);
}

// Step 6: every entry is dropped, deleted or not; folders are never removed.
void DeleteFilesOnStartup() {
    QStringList list = Settings::Files::DeleteOnStartup.Get();
    while (!list.isEmpty()) {
        const QString file = list.takeFirst();
        const QFileInfo info(file);
        if (info.isFile() || info.isSymLink()) QFile::remove(file);
    }
    Settings::Files::DeleteOnStartup.Set(list);
}

// Step 7, portable mode: the Temp folder beside the program is emptied, but
// only when no other copy is using it.
void TakeTempFolder(bool mayEmpty) {
    const TFileLock::TResult r = TempDirLock.TryLock(TempDir, true);
    if (r == TFileLock::lrLocked) {
        if (mayEmpty) DeleteFolderTree(TempDir, QStringLiteral("*.*"));
        TempDirLock.Change(false);
        return;
    }
    if (r == TFileLock::lrHeldElsewhere && TempDirLock.TryLock(TempDir, false) == TFileLock::lrLocked) return;
    Log(QStringLiteral("The temporary folder %1 cannot be locked (error %2)")
            .arg(TempDir)
            .arg(TempDirLock.Error()));
}

// Step 8. Only a lock held by another copy ends the start; any other failure
// is logged and the start goes on.
bool TakeSingleCopyLock() {
    try {
        const TFileLock::TResult r =
            SingleCopyMutex.TryLock(NamedMutexPath(QStringLiteral("VexaLockMutex")), true);
        if (r == TFileLock::lrHeldElsewhere) return false;
        if (r == TFileLock::lrFailed)
            Log(QStringLiteral("The single-copy lock cannot be taken (error %1)")
                    .arg(SingleCopyMutex.Error()));
    } catch (const std::exception& e) {
        Log(QStringLiteral("The single-copy lock cannot be taken: %1").arg(QString::fromUtf8(e.what())));
    }
    return true;
}

// The local database file this start is going to open, as the main window
// chooses it: a database file named first on the command line, else the one
// open at the last end (a bare name looked up beside the program, then in
// the data folder), else on a first run the default one. Empty for a server
// database ("host:path").
QString StartDatabaseFile(const QStringList& arguments) {
    const QString first = arguments.isEmpty() ? QString() : arguments.first();
    if (first.endsWith(DBFileExt, Qt::CaseInsensitive)) return QFileInfo(first).absoluteFilePath();
    QString file = Settings::Files::LastOpenFile();
    if (!file.isEmpty() && !file.contains(u':') && !file.contains(u'/')) {
        if (!ProgramDir.isEmpty() && QFileInfo::exists(ProgramDir + file))
            file = ProgramDir + file;
        else if (!DataDir.isEmpty() && QFileInfo::exists(DataDir + file))
            file = DataDir + file;
    }
    if (FirstRun || file.isEmpty()) file = DataDir + QStringLiteral("test") + DBFileExt;
    return file.contains(u':') ? QString() : file;
}

// Whether another process has the file attached: the embedded engine holds
// an attached database under an exclusive flock, so a shared one is refused.
bool DatabaseFileHeld(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QPixmap CursorImage(int number) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::white, 3);
    QPen ink(Qt::black, 1.5);
    auto stroke = [&](auto draw) {
        p.setPen(outline);
        draw();
        p.setPen(ink);
        draw();
    };
    if (number == 1) { // copy formatting: an arrow with a brush
        const QPolygon arrow({QPoint(1, 1), QPoint(1, 17), QPoint(5, 13), QPoint(8, 20), QPoint(10, 19),
                              QPoint(7, 12), QPoint(12, 12)});
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
        p.setBrush(Qt::NoBrush);
        stroke([&] { p.drawRect(15, 14, 10, 6); });
        stroke([&] { p.drawLine(20, 20, 20, 28); });
    } else { // zoom in or out: a magnifier with + or -
        stroke([&] { p.drawEllipse(3, 3, 16, 16); });
        stroke([&] { p.drawLine(17, 17, 27, 27); });
        stroke([&] { p.drawLine(7, 11, 15, 11); });
        if (number == 4) stroke([&] { p.drawLine(11, 7, 11, 15); });
    }
    return pm;
}

void LoadCursors() {
    QHash<int, QCursor>& c = Cursors();
    c.clear();
    c.insert(1, QCursor(CursorImage(1), 1, 1));
    c.insert(2, QCursor(Qt::DragMoveCursor));
    c.insert(3, QCursor(Qt::DragCopyCursor));
    c.insert(101, QCursor(Qt::PointingHandCursor));
    c.insert(4, QCursor(CursorImage(4), 11, 11));
    c.insert(5, QCursor(CursorImage(5), 11, 11));
}
} // namespace

QString GoogleRedirectScheme() {
    return QStringLiteral(VEXA_GOOGLE_REDIRECT_SCHEME).toLower();
}

TFirstArgumentKind ClassifyFirstArgument(const QString& argument, const QString& redirectScheme) {
    if (argument.isEmpty()) return TFirstArgumentKind::faNone;
    const QString a = argument.toLower();
    if ((!redirectScheme.isEmpty() && a.startsWith(redirectScheme.toLower())) ||
        a.startsWith(QStringLiteral("vexa-auth:/auth")))
        return TFirstArgumentKind::faAuthRedirect;
    // Paths here begin with "/", so only the word itself is a jump-list command.
    if (a == QStringLiteral("/jumplist")) return TFirstArgumentKind::faJumpList;
    static const QStringList itemExtensions = {QStringLiteral(".eml"),       QStringLiteral(".ics"),
                                               QStringLiteral(".ical"),      QStringLiteral(".ifb"),
                                               QStringLiteral(".icalendar"), QStringLiteral(".vcs"),
                                               QStringLiteral(".vcf"),       QStringLiteral(".vcard")};
    const qsizetype dot = a.lastIndexOf(u'.');
    const qsizetype slash = a.lastIndexOf(u'/');
    const QString extension = dot > slash ? a.mid(dot) : QString();
    if (itemExtensions.contains(extension) || a.startsWith(QStringLiteral("/mailto:")) ||
        IsItemLink(argument))
        return TFirstArgumentKind::faItemToOpen;
    return TFirstArgumentKind::faOther;
}

TStartOutcome StartOutcome() {
    return Outcome;
}

bool ParamsInitialization(const QStringList& rawArguments) {
    if (Initialized) return StartAllowed.load();
    Initialized = true;
    Outcome = TStartOutcome::soStart;
    StartAllowed = false;

    std::srand(unsigned(std::time(nullptr)));
    SetBuildFlags();
    ResolveFolders();

    const QStringList arguments = StripQtOptions(rawArguments);
    const QString text = arguments.isEmpty() ? QString() : HandOffText(arguments);
    if (!arguments.isEmpty()) {
        switch (ClassifyFirstArgument(arguments.first(), GoogleRedirectScheme())) {
        case TFirstArgumentKind::faAuthRedirect:
            HandOffToWaitingWizard(text);
            Outcome = TStartOutcome::soRedirectHandedOff;
            return false;
        case TFirstArgumentKind::faJumpList:
            ForwardToRunningCopy(text);
            Outcome = TStartOutcome::soJumpListHandedOff;
            return false;
        case TFirstArgumentKind::faItemToOpen:
            if (ForwardToRunningCopy(text)) {
                Outcome = TStartOutcome::soItemHandedOff;
                return false;
            }
            break;
        default:
            break;
        }
    }

    // The date and time formats follow the settings just read; the secret
    // store of the credentials reports through the log.
    SetAfterLoadHook(SetupDateTimeFormats);
    TSecretStore::SetLogHook(
        [](const QString& line) { LogDiagnosticLine(QStringLiteral("Settings"), line); });
    LoadSettings();
    DeleteFilesOnStartup();
    if (StartAllowed) TakeTempFolder(PortableMode);
    if (StartAllowed && Settings::Options::SingleCopy.Get() && !TakeSingleCopyLock()) {
        BringRunningCopyToFront();
        StartAllowed = false;
        Outcome = TStartOutcome::soSingleCopyTaken;
    }
    // Only one process may attach a local database file: while a copy of
    // this user's program has it, this start hands its command line over and
    // brings that copy to the front instead of failing on the engine's lock.
    // Asked before any attachment of this process exists.
    if (StartAllowed) {
        try {
            const QString file = RunningCopySockets().isEmpty() ? QString() : StartDatabaseFile(arguments);
            if (!file.isEmpty() && DatabaseFileHeld(file)) {
                Log(QStringLiteral("The database %1 is in use by a running copy: the start is handed over")
                        .arg(file));
                if (!text.isEmpty()) ForwardToRunningCopy(text);
                BringRunningCopyToFront();
                StartAllowed = false;
                Outcome = TStartOutcome::soDatabaseInUse;
            }
        } catch (const std::exception& e) {
            // No runtime folder to find copies in: the open says what it finds.
            Log(QStringLiteral("Running copies cannot be looked for: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return StartAllowed.load();
}

void ParamsInitializationGui() {
    if (!StartAllowed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // The desktop's own font stays, at its own size: sizes above nine points
    // are normal here. Only the classic look asks for something else.
    if (Settings::Options::OldFont.Get()) QGuiApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    LoadCursors();
}

QCursor VexaCursor(int number) {
    return Cursors().value(number, QCursor(Qt::ArrowCursor));
}

void AddDeleteOnExit(const QString& fileName) {
    std::lock_guard lock(DeleteOnExitLock());
    DeleteOnExitList().append(fileName);
}

void ParamsFinalization() {
    if (Finalized) return;
    Finalized = true;
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        Log(QStringLiteral("The settings could not be written: %1").arg(QString::fromUtf8(e.what())));
    }
    {
        std::lock_guard lock(DeleteOnExitLock());
        for (const QString& file : DeleteOnExitList())
            QFile::remove(file);
        DeleteOnExitList().clear();
    }
    ReleaseSettings();
    ClearTagLists();
    SingleCopyMutex.Release();
    TempDirLock.Release();
    Cursors().clear();
    if (!LogsDir.isEmpty()) DeleteFilesIn(LogsDir, 90);
    ClearFolders();
}

void ResetStartupForTesting() {
    Initialized = false;
    Finalized = false;
    Outcome = TStartOutcome::soStart;
    SingleCopyMutex.Release();
    TempDirLock.Release();
    std::lock_guard lock(DeleteOnExitLock());
    DeleteOnExitList().clear();
}
