// The main() of every test program: a Qt application for timers and events
// (a widget application for ui tests, or the program's own application
// class where a test needs it), and a lock folder of its own for the
// embedded engine so that test programs run side by side.
#include <QDir>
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
    const QByteArray lock =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-test-lock-%1").arg(::getpid()));
    QDir().mkpath(QString::fromLocal8Bit(lock));
    ::setenv("FIREBIRD_LOCK", lock.constData(), 1);
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(lock)).removeRecursively();
    // The embedded engine's threads may still hold the library: leave without
    // running static destructors that would race them.
    std::fflush(nullptr);
    std::_Exit(rc);
}
