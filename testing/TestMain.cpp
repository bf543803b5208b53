// The main() of every test program: a Qt application for timers and events
// (a widget application for ui tests, or the program's own application
// class where a test needs it), and a lock folder of its own for the
// embedded engine so that test programs run side by side. The user's data
// folder is a temporary one too: what tests store there (the enciphered
// credentials of the settings, for one) never reaches the real one.
#include <QDir>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#if defined(VEXA_TEST_APPLICATION_HEADER)
#include VEXA_TEST_APPLICATION_HEADER
using TTestApplication = VEXA_TEST_APPLICATION;
#elif defined(VEXA_TEST_GUI)
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    // The loopback peers write to sockets their clients may already have
    // closed; that ends one exchange, never the test program.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray lock =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-test-lock-%1").arg(::getpid()));
    QDir().mkpath(QString::fromLocal8Bit(lock));
    ::setenv("FIREBIRD_LOCK", lock.constData(), 1);
    const QByteArray data =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-test-data-%1").arg(::getpid()));
    QDir().mkpath(QString::fromLocal8Bit(data));
    ::setenv("XDG_DATA_HOME", data.constData(), 1);
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(lock)).removeRecursively();
    QDir(QString::fromLocal8Bit(data)).removeRecursively();
    // The embedded engine's threads may still hold the library: leave without
    // running static destructors that would race them.
    std::fflush(nullptr);
    std::_Exit(rc);
}
