/*
 * Supplies tests with throwaway folders and database files, a free port, the test server's
 * settings from the environment, and small helpers for bytes, memory and time. A TempDatabase
 * creates its file inside its own TempFolder and closes it again; tests then work through the
 * attachments that Attach hands out. CountingScope replaces the client library for as long as it
 * lives and puts the previous one back.
 */
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QThread>

#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBTransaction.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QDir>
#include <QFile>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexatest {

// Named after the test program's process, whose end removes what a test kept
// to the end of the program (the test main leaves without destructors).
TempFolder::TempFolder()
    : FDir(QDir::tempPath() + QStringLiteral("/vexa-test-%1-XXXXXX").arg(QCoreApplication::applicationPid())) {
    if (!FDir.isValid()) throw std::runtime_error("cannot make a temporary folder");
    FPath = FDir.path();
}

void WaitForALaterStamp() {
    // Two milliseconds: a stamp rounded to the database's tenth of a
    // millisecond stays below the next one.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() < now + 2) QThread::yieldCurrentThread();
}

// Tries numbers from 20000 to 31999 by binding a TCP and a UDP socket to each. The probes are
// closed again, so the number is not reserved. The answer is 0 when no socket can be made.
quint16 FreeListenPort() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        bool free = true;
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            const int fd = ::socket(AF_INET, type, 0);
            if (fd < 0) return 0;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            // Once one bind has failed the next is not tried, but its socket is still closed.
            free = free && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
        }
        if (free) return port;
    }
    throw std::runtime_error("no free loopback port");
}

void RemoveOwnTempFolders() {
    const QDir temp(QDir::tempPath());
    const qint64 pid = QCoreApplication::applicationPid();
    // The dash after the process number matters: for process 12 the first pattern leaves the
    // folders of process 123 alone.
    const QStringList own = {QStringLiteral("vexa-test-%1-*").arg(pid), QStringLiteral("vexa-test-lock-%1").arg(pid),
                             QStringLiteral("vexa-test-data-%1").arg(pid)};
    for (const QString& name : temp.entryList(own, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(temp.filePath(name)).removeRecursively();
}

// FFolder is declared before FPath, so the folder exists when the path is built.
TempDatabase::TempDatabase(int dialect, const QString& name) : FPath(FFolder.File(name)) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetDatabaseName(FPath);
    db.SetSQLDialect(dialect);
    db.SetParams({QStringLiteral("USER 'SYSDBA'")});
    db.CreateDatabase();
    db.Close();
}

// Runs before FFolder's own destructor, which then removes the folder.
TempDatabase::~TempDatabase() {
    QFile::remove(FPath);
}

// The caller owns the attachment. With connect false it comes back unopened, so a test can set
// more on it first.
std::unique_ptr<TIBDatabase> TempDatabase::Attach(const QString& user, bool connect) const {
    auto db = std::make_unique<TIBDatabase>();
    db->SetLoginPrompt(false);
    db->SetDatabaseName(FPath);
    db->SetParams({QStringLiteral("user_name=") + user});
    if (connect) db->Open();
    return db;
}

QString BuiltFile(const char* relative) {
    // cleanPath folds the dots: "../lib/x" for a program in /b/tests gives /b/lib/x.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + QString::fromUtf8(relative));
}

qint64 PeakResidentKiB(bool Reset) {
    if (Reset) {
        // Writing 5 resets the kernel's peak mark. The file closes at the end of this block, which
        // flushes the write before the status is read.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

std::string ToHex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// Numbers are cut to their low byte, so 255 and -1 give the same one.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QString ServerSettings::DatabaseName(const QString& path) const {
    return Address() + u':' + path;
}

bool TestServerAvailable(ServerSettings& s, QString& why) {
    s.Host = qEnvironmentVariable("VEXA_TEST_FB_HOST");
    s.Port = qEnvironmentVariable("VEXA_TEST_FB_PORT").toInt();
    s.User = qEnvironmentVariable("VEXA_TEST_FB_USER");
    s.Password = qEnvironmentVariable("VEXA_TEST_FB_PASSWORD");
    // An unset or unreadable port becomes 0 and is refused here. An empty password is let through.
    if (s.Host.isEmpty() || s.Port <= 0 || s.User.isEmpty()) {
        why = QStringLiteral(
            "this test needs the Firebird test server: run it through './vexa test' (for these "
            "tests alone: './vexa test -L server'), which starts the server and sets "
            "VEXA_TEST_FB_HOST, VEXA_TEST_FB_PORT, VEXA_TEST_FB_USER and VEXA_TEST_FB_PASSWORD");
        return false;
    }
    return true;
}

void ExecuteImmediate(TIBDatabase& db, const QString& sql) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    // With nowait a lock conflict is reported at once instead of holding up the test.
    StartOwnTransaction(tr, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    const QByteArray text = sql.toUtf8();
    // Length 0 tells the client library that the statement is null-terminated, which a
    // QByteArray's data is.
    db.Call(db.GDSLibrary()->isc_dsql_execute_immediate(db.StatusVector().data(), db.HandleAddress(),
                                                         tr.HandleAddress(), 0, text.constData(),
                                                         static_cast<unsigned short>(db.SQLDialect()), nullptr),
            true);
    tr.Commit();
}

} // namespace vexatest

#include "testing/CountingLibrary.h"

namespace vexatest {

CountingScope::CountingScope() {
    // Built on the library in use before the swap, so nested scopes must end in reverse order.
    FLib = std::make_shared<TCountingLibrary>(ClientLibrary());
    FPrevious = SetClientLibraryForTesting(FLib);
}

CountingScope::~CountingScope() { SetClientLibraryForTesting(FPrevious); }

} // namespace vexatest
