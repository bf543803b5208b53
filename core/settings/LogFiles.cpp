#include "core/settings/LogFiles.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/RuntimeFolder.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- Clock -------------------------------------------------------------------

std::atomic<bool> HasTestClock{false};

std::function<QDateTime()>& TestClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime LogClockNow() {
    return HasTestClock.load(std::memory_order_acquire) ? TestClock()() : QDateTime::currentDateTime();
}

void AppendTwoDigits(std::string& out, int value) {
    out += char('0' + value / 10 % 10);
    out += char('0' + value % 10);
}

void AppendMilliseconds(std::string& out, int msec) {
    out += '.';
    out += char('0' + msec / 100 % 10);
    out += char('0' + msec / 10 % 10);
    out += char('0' + msec % 10);
}

std::string TimeSeparatorUtf8() {
    const QByteArray sep = QString(FormatSettings()->TimeSeparator).toUtf8();
    return std::string(sep.constData(), size_t(sep.size()));
}

// "hh:nn:ss.zzz". The local time of the second and the separator are kept
// per thread and renewed each second: localtime_r and the format settings
// cost more than the rest of a line.
void AppendTimeColumn(std::string& out) {
    if (HasTestClock.load(std::memory_order_acquire)) {
        const QTime t = TestClock()().time();
        const std::string sep = TimeSeparatorUtf8();
        AppendTwoDigits(out, t.hour());
        out += sep;
        AppendTwoDigits(out, t.minute());
        out += sep;
        AppendTwoDigits(out, t.second());
        AppendMilliseconds(out, t.msec());
        return;
    }
    struct TSecondCache {
        time_t Second = -1;
        std::string Text; // "hh:nn:ss"
    };
    thread_local TSecondCache cache;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cache.Second) {
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        const std::string sep = TimeSeparatorUtf8();
        cache.Text.clear();
        AppendTwoDigits(cache.Text, local.tm_hour);
        cache.Text += sep;
        AppendTwoDigits(cache.Text, local.tm_min);
        cache.Text += sep;
        AppendTwoDigits(cache.Text, local.tm_sec);
        cache.Second = now.tv_sec;
    }
    out += cache.Text;
    AppendMilliseconds(out, int(now.tv_nsec / 1000000));
}

// --- File names ----------------------------------------------------------------

QString LogsFolder() {
    return LogsDir.endsWith(u'/') ? LogsDir : LogsDir + u'/';
}

bool EntryExists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A log still open by a writer anywhere holds a shared flock on its file.
bool LogInUse(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return inUse;
}

// Only Name + "_" + stamp + optional "-n" + ".log"/".zip": a plain
// Name + "_*" would also count and delete the logs of components whose name
// starts with Name + "_". Sorted by stamp, then counter, so that "-n" files
// come after the first file of their second.
void PruneOwnLogFiles(const QString& name) {
    if (LogsDir.isEmpty()) return;
    const int count = (PreRelease || LogsBesideProgram) ? 4 : 2;
    const QString folder = LogsFolder();
    MakePrivateFolder(folder);
    static const QString pattern =
        QStringLiteral("^%1_(\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d)(?:-(\\d+))?\\.(?:log|zip)$");
    const QRegularExpression re(pattern.arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    struct TEntry {
        QString FileName;
        QString Stamp;
        qint64 Counter;
    };
    std::vector<TEntry> entries;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) {
        const QRegularExpressionMatch m = re.match(n);
        if (m.hasMatch()) entries.push_back({n, m.captured(1), m.captured(2).toLongLong()});
    }
    if (qsizetype(entries.size()) <= count) return;
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.Stamp != b.Stamp) return a.Stamp < b.Stamp;
        if (a.Counter != b.Counter) return a.Counter < b.Counter;
        return a.FileName.compare(b.FileName, Qt::CaseInsensitive) < 0;
    });
    // A file that cannot be deleted (or is still being written) still counts
    // as removed: pruning never reaches further back because of it.
    for (size_t i = 0; i + size_t(count) < entries.size(); ++i) {
        const QString path = folder + entries[i].FileName;
        if (entries[i].FileName.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive) && LogInUse(path))
            continue;
        ::unlink(QFile::encodeName(path).constData());
    }
}

QString StampText(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%04d_%02d_%02d_%02d_%02d_%02d", d.year(), d.month(), d.day(), h.hour(),
                             h.minute(), h.second());
}

// "VexaFileNameLockMutex": serialises choosing a free name and creating the
// file among the threads (the mutex) and the processes (flock) of this user.
class TFileNameLock {
public:
    TFileNameLock() {
        Mutex().lock();
        const int fd = LockFd();
        if (fd >= 0)
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TFileNameLock() {
        const int fd = LockFd();
        if (fd >= 0) ::flock(fd, LOCK_UN);
        Mutex().unlock();
    }
    TFileNameLock(const TFileNameLock&) = delete;
    TFileNameLock& operator=(const TFileNameLock&) = delete;

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    // Opened once, under the mutex, and kept until exit. Without a runtime
    // folder the mutex alone serialises this process.
    static int LockFd() {
        static bool opened = false;
        static int fd = -1;
        if (!opened) {
            opened = true;
            try {
                const QByteArray path =
                    QFile::encodeName(NamedMutexPath(QStringLiteral("VexaFileNameLockMutex")));
                fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd < 0)
                    LogDiagnosticLine(QStringLiteral("Log"),
                                      QStringLiteral("Cannot open the file-name lock: %1")
                                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
            } catch (const std::exception& e) {
                LogDiagnosticLine(QStringLiteral("Log"),
                                  QStringLiteral("No file-name lock across processes: %1")
                                      .arg(QString::fromUtf8(e.what())));
            }
        }
        return fd;
    }
};

// Why MakePrivateFolder refused a folder, as an errno value.
int FolderProblem(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return EPERM; // another user's, or its mode cannot be made private
}

qint64 LogClockMilliseconds() {
    return LogClockNow().toMSecsSinceEpoch();
}

// Causes already reported, as "name|cause", so that a log that keeps failing
// (or is made again and again by a component) says so once. Forgotten when
// the log of that name is written again.
struct TLogFailures {
    std::mutex Lock;
    QSet<QString> Reported;
};

TLogFailures& LogFailures() {
    static TLogFailures failures;
    return failures;
}

void ForgetLogFailures(const QString& name) {
    TLogFailures& f = LogFailures();
    std::lock_guard lock(f.Lock);
    const QString prefix = name + u'|';
    for (auto it = f.Reported.begin(); it != f.Reported.end();)
        it = it->startsWith(prefix) ? f.Reported.erase(it) : std::next(it);
}

// --- Registry ------------------------------------------------------------------

struct TThreadLogRegistry {
    std::mutex Lock;
    std::vector<TThreadLog*> Logs;
};

// Made on first use; a function-local static so that two threads creating
// the first thread logs at once both land in the same list.
TThreadLogRegistry& Registry() {
    static TThreadLogRegistry registry;
    return registry;
}

} // namespace

// --- TLog ------------------------------------------------------------------------

TLog::TLog(const QString& Name) : FName(Name) {
    std::lock_guard lock(FLock);
    if (!TryCreate()) FRetryAt = LogClockMilliseconds() + RetryMilliseconds;
}

TLog::~TLog() {
    try {
        Close();
    } catch (const std::exception& e) {
        LogDiagnosticLine(FName, QString::fromUtf8(e.what()));
    }
}

void TLog::Close() {
    int fd;
    {
        std::lock_guard lock(FLock);
        fd = FFile;
        FFile = -1;
        FClosed = true;
    }
    if (fd < 0) return;
    ::close(fd);
    ZipAndDeleteLog(FFileName);
}

bool TLog::IsWritable() const {
    std::lock_guard lock(FLock);
    return FFile >= 0 && !FFailing;
}

// One line per log name and cause: the file (or folder) and the system's
// reason; the lines are dropped from then on.
void TLog::Failed(const QString& what, int code) {
    FFailing = true;
    FRetryAt = LogClockMilliseconds() + RetryMilliseconds;
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    {
        TLogFailures& f = LogFailures();
        std::lock_guard lock(f.Lock);
        const QString key = FName + u'|' + QString::number(code);
        if (f.Reported.contains(key)) return;
        f.Reported.insert(key);
    }
    LogDiagnosticLine(QStringLiteral("Log"),
                      QStringLiteral("%1: %2. Its lines are dropped until it can be written again.")
                          .arg(what, reason));
}

// Under FLock. Prunes, then creates a new file; false (reported) when the
// folder or the file cannot be had.
bool TLog::TryCreate() {
    // No logs folder named (a library used alone, a test): the lines are
    // dropped and no file is made anywhere.
    if (LogsDir.isEmpty()) return false;
    const QString folder = LogsFolder();
    // A folder that is not a private folder of this user (a symlink to
    // elsewhere, a file, another user's) is never written into.
    if (!MakePrivateFolder(folder)) {
        Failed(QStringLiteral("Cannot use the logs folder \"%1\"").arg(folder), FolderProblem(folder));
        return false;
    }
    PruneOwnLogFiles(FName);
    const QString base = folder + FName + u'_' + StampText(LogClockNow());
    int fd = -1;
    QString fileName;
    {
        TFileNameLock nameLock;
        // Free only when neither the log nor its archive exists, so that two
        // logs of one second never share an archive.
        for (int n = 0;; ++n) {
            const QString stem = n == 0 ? base : base + u'-' + QString::number(n);
            fileName = stem + QStringLiteral(".log");
            if (EntryExists(fileName) || EntryExists(stem + QStringLiteral(".zip"))) continue;
            fd = ::open(QFile::encodeName(fileName).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0 || errno != EEXIST) break;
        }
    }
    if (fd < 0) {
        Failed(QStringLiteral("Cannot create the log \"%1\"").arg(fileName), errno);
        return false;
    }
    FFile = fd;
    FFileName = fileName;
    // Tells pruning in any process that the file is still being written.
    ::flock(FFile, LOCK_SH | LOCK_NB);
    const QByteArray first = (ProgramTitle + u' ' + ProgramVersion + QStringLiteral("  ") +
                              DateTimeToStr(ExeFileDate) + QStringLiteral("\r\n"))
                                 .toUtf8();
    if (!WriteBytes(first.constData(), size_t(first.size()))) {
        ::close(FFile);
        FFile = -1;
        ::unlink(QFile::encodeName(FFileName).constData());
        FFileName.clear();
        return false;
    }
    return true;
}

// Under FLock: false once the file failed, or when a write fails now.
bool TLog::WriteBytes(const char* p, size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(FFile, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Failed(QStringLiteral("Cannot write to the log \"%1\"").arg(FFileName), errno);
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    if (FFailing) {
        FFailing = false;
        ForgetLogFailures(FName);
    }
    return true;
}

// Under FLock: whether a line may go to the file now; a failed log tries
// again once its pause is over (a new file when none could be created).
bool TLog::ReadyToWrite() {
    if (FClosed) throw EOSError(EBADF, QStringLiteral("The log file \"%1\" is closed").arg(FFileName));
    if (FFile >= 0 && !FFailing) return true;
    if (LogClockMilliseconds() < FRetryAt) return false;
    if (FFile < 0) {
        if (!TryCreate()) return false;
        FFailing = false;
        ForgetLogFailures(FName);
        return true;
    }
    return true; // the write itself tells whether the file works again
}

void TLog::Add(const QString& Str) {
    Add(CurrentLogThreadID(), Str.toUtf8());
}

void TLog::Add(quint32 ID, const QString& Str) {
    Add(ID, Str.toUtf8());
}

void TLog::Add(QObject* Sender, const QString& Text) {
    Q_UNUSED(Sender);
    Add(Text);
}

void TLog::LogData(QObject* Sender, const QString& Text, const QString& Data) {
    Q_UNUSED(Sender);
    Add(Text);
    Add(Data);
}

void TLog::LogData(QObject* Sender, const QString& Text, const QByteArray& Data) {
    Q_UNUSED(Sender);
    Add(Text);
    Add(CurrentLogThreadID(), Data);
}

std::function<void(const QString&)> TLog::Sink() {
    return [this](const QString& text) { Add(text); };
}

void TLog::Add(quint32 ID, const QByteArray& Str) {
    // The whole line is put together first and leaves in one write(2):
    // nothing is buffered in the process, and lines of different threads
    // never mix.
    thread_local std::string line;
    line.clear();
    std::lock_guard lock(FLock);
    if (!ReadyToWrite()) return;
    AppendTimeColumn(line);
    line += "  ";
    if (ID != 0) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%u  ", unsigned(ID));
        line.append(digits, size_t(n));
    }

    const auto it = std::find(FTailIDs.begin(), FTailIDs.end(), ID);
    QByteArray masked;
    if (it != FTailIDs.end()) {
        const size_t index = size_t(it - FTailIDs.begin());
        masked = ScanText(FTails[index], Str);
        if (FTails[index].IsEmpty()) {
            FTailIDs.erase(it);
            FTails.erase(FTails.begin() + qsizetype(index));
        }
    } else {
        TScanCarry carry;
        masked = ScanText(carry, Str);
        if (!carry.IsEmpty()) {
            if (FTailIDs.size() >= size_t(MaxTails)) {
                FTailIDs.erase(FTailIDs.begin());
                FTails.erase(FTails.begin());
            }
            FTailIDs.push_back(ID);
            FTails.push_back(std::move(carry));
        }
    }

    line.append(masked.constData(), size_t(masked.size()));
    line += "\r\n";
    WriteBytes(line.data(), line.size());
}

void TLog::LogException() {
    const QString text = CurrentExceptionText();
    Add(text);
    if (!IsUserInterfaceThread() && !text.startsWith(QStringLiteral("Error: No internet connection")))
        SendAnaliticsEvent(QStringLiteral("Error"), FName, text);
}

void TLog::LogException(TLog* Log) {
    if (Log) Log->LogException();
}

// --- TThreadLog --------------------------------------------------------------------

TThreadLog::TThreadLog(const QString& Name) : TLog(Name), FThreadID(CurrentLogThreadID()) {
    TThreadLogRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Logs.push_back(this);
}

TThreadLog::~TThreadLog() {
    TThreadLogRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    const auto it = std::find(r.Logs.begin(), r.Logs.end(), this);
    if (it != r.Logs.end()) r.Logs.erase(it);
}

TThreadLog* FindThreadLog(quint32 ThreadID) {
    TThreadLogRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    for (TThreadLog* log : r.Logs)
        if (log->ThreadID() == ThreadID) return log;
    return nullptr;
}

TThreadLog* CurrentThreadLog() {
    return FindThreadLog(CurrentLogThreadID());
}

TThreadLog* GetThreadLog(const QString& Name) {
    if (TThreadLog* log = CurrentThreadLog()) return log;
    return new TThreadLog(Name);
}

void FreeRemainingThreadLogs() {
    std::vector<TThreadLog*> logs;
    {
        TThreadLogRegistry& r = Registry();
        std::lock_guard lock(r.Lock);
        logs.swap(r.Logs);
    }
    for (TThreadLog* log : logs)
        delete log;
}

// --- Threads and time ------------------------------------------------------------

bool IsUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return ::gettid() == ::getpid();
    thread_local const QCoreApplication* cachedApp = nullptr;
    thread_local bool cachedAnswer = false;
    if (cachedApp != app) {
        cachedAnswer = app->thread() == QThread::currentThread();
        cachedApp = app;
    }
    return cachedAnswer;
}

quint32 CurrentLogThreadID() {
    if (IsUserInterfaceThread()) return 0;
    thread_local const quint32 tid = quint32(::gettid());
    return tid;
}

QString LogTimeText() {
    std::string text;
    AppendTimeColumn(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void SetLogClockForTesting(std::function<QDateTime()> Clock) {
    HasTestClock.store(false, std::memory_order_release);
    TestClock() = std::move(Clock);
    if (TestClock()) HasTestClock.store(true, std::memory_order_release);
}
