#pragma once
// Test support, linked only by test programs: a temporary folder per test,
// fresh database files on the embedded engine, and the settings of the
// Firebird server that ./vexa test starts for the server tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <string>

class TIBDatabase;

namespace vexatest {

// Removes every temporary folder of this test program: for a child process
// of a death test, which ends without the test main's clean-up.
void RemoveOwnTempFolders();

// Returns once the millisecond clock the program stamps its rows with has
// moved past the present one, so that what is stored next carries a later
// stamp than anything stored so far (a wait for that, not a fixed pause).
void WaitForALaterStamp();

// A loopback port number, free for TCP and UDP when asked, for a server the
// program under test opens itself on a port it is given. Drawn below the
// range the system hands out for outgoing connections and for port 0, so
// no other program's connection or server can take it before the test's
// server listens (only another test drawing the same number at once could).
quint16 FreeListenPort();

// A folder removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    const QString& Path() const { return FPath; }
    QString File(const QString& name) const { return FPath + u'/' + name; }

private:
    QTemporaryDir FDir;
    QString FPath;
};

// A fresh database file on the embedded engine in a folder of its own,
// removed afterwards. Created by SYSDBA; the embedded engine checks no
// password, so attachments may use any user name.
class TempDatabase {
public:
    explicit TempDatabase(int dialect = 3, const QString& name = QStringLiteral("test.vexa"));
    ~TempDatabase();
    const QString& Path() const { return FPath; }
    const QString& Folder() const { return FFolder.Path(); }
    static QString Login() { return QStringLiteral("SYSDBA"); }

    // A new attachment under the given user name (connected unless asked not to).
    std::unique_ptr<TIBDatabase> Attach(const QString& user = Login(), bool connect = true) const;

private:
    TempFolder FFolder;
    QString FPath;
};

// The test server's connection settings, from the environment ./vexa test sets.
struct ServerSettings {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    // "host/port:path" for a database file on the server.
    QString DatabaseName(const QString& path) const;
    QString Address() const { return Host + u'/' + QString::number(Port); }
};
// The settings, or a test failure that says how to start the server.
bool TestServerAvailable(ServerSettings& settings, QString& why);

// Bytes given as numbers, for hand-built engine answers and blocks.
QByteArray Bytes(std::initializer_list<int> values);
// Bytes given as hexadecimal text, and back (lower case), for test vectors.
QByteArray Hex(const char* text);
std::string ToHex(const QByteArray& bytes);
// The highest resident size of this process since the last reset, in KiB;
// -1 when the kernel cannot reset it (a memory bound is then not checkable).
qint64 PeakResidentKiB(bool Reset);
// A file of the build, given relative to the test program's own folder (so
// that no absolute path of the tree is compiled into a test).
QString BuiltFile(const char* relative);
// A text as the test's messages print it.
inline std::string S(const QString& text) {
    return text.toStdString();
}

// Runs one statement with no parameters on the attachment, in a transaction
// of its own that is committed (for fixtures: tables, rows, users).
void ExecuteImmediate(TIBDatabase& db, const QString& sql);

// Runs the calling thread's events until done() holds; false once the time
// limit passed. Each wait is bounded, so conditions that change on other
// threads are seen too.
template <class P> bool ProcessUntil(P done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
// The events of the next ms milliseconds, for checks that nothing arrives.
inline void ProcessFor(int ms) {
    ProcessUntil([] { return false; }, ms);
}

} // namespace vexatest

// Fails the current test (never skips it) when the server is not there.
#define VEXA_REQUIRE_TEST_SERVER(settings)                                                                   \
    ::vexatest::ServerSettings settings;                                                                     \
    do {                                                                                                     \
        QString why_;                                                                                        \
        if (!::vexatest::TestServerAvailable(settings, why_)) FAIL() << why_.toStdString();                  \
    } while (0)
