// The main() of every test program: a Qt application for timers and events
// (a widget application for ui tests, or the program's own application
// class where a test needs it), and a lock folder of its own for the
// embedded engine so that test programs run side by side. The user's data
// folder is a temporary one too: what tests store there (the enciphered
// credentials of the settings, for one) never reaches the real one.
//
// Programs that draw get the same font, style and theme on every machine:
// one font file loaded by path as the application font, the Fusion style,
// and no desktop theme, so that sizes which follow from text do not change
// with the fonts or the desktop a machine has installed.
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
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

#if defined(VEXA_TEST_FONT) || defined(VEXA_TEST_GUI)
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#endif
#if defined(VEXA_TEST_GUI)
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#endif

namespace {

#if defined(VEXA_TEST_FONT) || defined(VEXA_TEST_GUI)
// From fonts-dejavu-core, which scripts/deps installs.
constexpr const char* TestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* TestFontPackage = "fonts-dejavu-core";
// The size the offscreen platform gives its own default font.
constexpr int TestFontPointSize = 9;

// The desktop's theme plugin (GTK, KDE, a qt6ct set-up) would bring its own
// fonts, palette and style; without desktop settings Qt takes its generic one.
void LeaveDesktopThemeOut() {
    ::unsetenv("QT_QPA_PLATFORMTHEME");
    ::unsetenv("QT_STYLE_OVERRIDE");
    QGuiApplication::setDesktopSettingsAware(false);
}

// The test font becomes the application font, and so the font of every
// widget without one of its own and of every form (forms start from the
// application font). A missing file ends the program at once: tests that
// measured text in some other font would fail far from the cause. The
// answer is what went wrong, empty when all is set.
QString UseTestFont() {
    const QString file = QString::fromLocal8Bit(TestFontFile);
    if (!QFileInfo::exists(file))
        return QStringLiteral("the test font %1 is missing; install %2 (scripts/deps installs it)")
            .arg(file, QString::fromLatin1(TestFontPackage));
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return QStringLiteral("the test font %1 could not be loaded").arg(file);
    QGuiApplication::setFont(QFont(families.first(), TestFontPointSize));
    return {};
}
#endif

#if defined(VEXA_TEST_GUI)
QString UseTestStyle() {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion) return QStringLiteral("the Fusion style is missing");
    QApplication::setStyle(fusion);
    return {};
}
#endif

} // namespace

int main(int argc, char** argv) {
    // The loopback peers write to sockets their clients may already have
    // closed; that ends one exchange, never the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Every temporary file of this program, and of the programs it starts,
    // lies in a folder of its own that goes when the program ends: nothing
    // is left behind in the machine's temporary folder and no fixed name is
    // shared with a test program running beside it.
    const QString temp = QDir::tempPath() + QStringLiteral("/vexa-test-%1").arg(::getpid());
    QDir(temp).removeRecursively();
    if (!QDir().mkpath(temp)) {
        std::fprintf(stderr, "vexa test main: the temporary folder %s could not be made\n", qPrintable(temp));
        return 2;
    }
    ::setenv("TMPDIR", QFile::encodeName(temp).constData(), 1);
    const QByteArray lock =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-test-lock-%1").arg(::getpid()));
    QDir().mkpath(QString::fromLocal8Bit(lock));
    ::setenv("FIREBIRD_LOCK", lock.constData(), 1);
    const QByteArray data =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-test-data-%1").arg(::getpid()));
    QDir().mkpath(QString::fromLocal8Bit(data));
    ::setenv("XDG_DATA_HOME", data.constData(), 1);
#if defined(VEXA_TEST_FONT) || defined(VEXA_TEST_GUI)
    LeaveDesktopThemeOut();
#endif
    TTestApplication app(argc, argv);
    QString failure;
#if defined(VEXA_TEST_FONT) || defined(VEXA_TEST_GUI)
    failure = UseTestFont();
#endif
#if defined(VEXA_TEST_GUI)
    if (failure.isEmpty()) failure = UseTestStyle();
#endif
    int rc = 2;
    if (failure.isEmpty()) {
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    } else {
        std::fprintf(stderr, "vexa test main: %s\n", failure.toLocal8Bit().constData());
    }
    // With it go the engine's lock folder, the data folder and whatever
    // fixtures kept to the program's end.
    QDir(temp).removeRecursively();
    // The embedded engine's threads may still hold the library: leave without
    // running static destructors that would race them.
    std::fflush(nullptr);
    std::_Exit(rc);
}
