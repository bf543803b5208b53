// VexaPro: the start-up sequence decides whether this process runs at all;
// an allowed start shows the main window until it is closed or the process
// is asked to end (SIGTERM, SIGINT: the window closes by its orderly path),
// and always writes the settings back.
// An exception that escapes an event handler ends in the crash report
// window, not in the end of the process.
#include "ai/host/AIActivationMarker.h"
#include "ai/host/AIHost.h"
#include "app/Program.h"
#include "app/QuitOnSignals.h"
#include "core/db/DBEvents.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Startup.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/VexaApplication.h"
#include "ui/shell/MailClientRegistration.h"
#include "ui/shell/ProgramWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The AI host's end comes before the modules finalise; its marker is held
// until the very end of the process, however main() is left.
struct TAIHostEnd {
    ~TAIHostEnd() {
        AIHostDone();
        AIHostReleaseMarker();
    }
};
// Whether a display is there for the windows: a platform named by
// QT_QPA_PLATFORM (offscreen, a virtual one), a Wayland display, or an X
// display that answers. A local X display answers on its socket; a remote
// one on its TCP port.
bool DisplayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) return false;
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0) return false;
    const QString host = display.left(colon);
    bool ok = false;
    const int number = display.mid(colon + 1).section(u'.', 0, 0).toInt(&ok);
    if (!ok || number < 0) return false;
    if (host.isEmpty() || host == QLatin1String("unix")) {
        const QByteArray path = QFile::encodeName(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.constData());
        const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return answers;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(6000 + number);
    if (::getaddrinfo(host.toLocal8Bit().constData(), port.constData(), &hints, &found) != 0) return false;
    bool answers = false;
    for (addrinfo* a = found; a && !answers; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        answers = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answers;
}

// Diagnostics of the signal route, asked for by the environment (the
// program's own start tests): after each open, the blocked-signal mask of
// every thread of the process ("signal masks: main=<tid> <tid>:<SigBlk> ...").
void LogThreadSignalMasks() {
    QStringList parts{QStringLiteral("main=%1").arg(::gettid())};
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QString dir = tasks.next();
        QFile status(dir + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigBlk:"))
                parts << QFileInfo(dir).fileName() + u':' + QString::fromLatin1(line.mid(7).trimmed());
        }
    }
    LogDiagnosticLine(QStringLiteral("Startup"), QStringLiteral("signal masks: ") + parts.join(u' '));
}

// The display's connection broke (the X server or the compositor went):
// the platform ends the process with exit() from inside the event loop,
// which would run the static destructors over open connections after the
// client library's own state went, and crash. Such an end is like a kill:
// the database is left to the engine's recovery and nothing else is run.
QtMessageHandler PreviousMessageHandler = nullptr;

void EndOnDisplayLoss(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (PreviousMessageHandler) PreviousMessageHandler(Type, Context, Message);
    if (!Message.startsWith(QLatin1String("The X11 connection broke")) &&
        !Message.startsWith(QLatin1String("The Wayland connection broke")))
        return;
    LogDiagnosticLine(QStringLiteral("Startup"), QStringLiteral("The display is gone: the program ends at once"));
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // Held by every thread started from here on; the user-interface thread
    // alone accepts them once the main window exists, and holds them again
    // while a database attaches.
    HoldQuitSignals();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A mail link from the desktop's launcher arrives bare.
    arguments = RewriteMailtoArgument(arguments);
    // Every web request resolves its host through the program's bounded lookup.
    THTTPClient::SetHostResolver([](const QString& HostName) { return ResolveHostAddress(HostName); });
    // A wake-up by the AI connector ("vexaai://") is passed to the running
    // copy, or this copy becomes the one that answers it; before the
    // settings and any window, with the process's exit code when it ends here.
    TAIActivationBootResult boot = AIActivationBoot(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(),
                                                    argc - 1, AILocateSettingsFile());
    if (boot.Exit) return boot.ExitCode;
    AIHostInit(std::move(boot));
    const TAIHostEnd aiHostEnd;
    InstallProgramSeams();
    if (!ParamsInitialization(arguments)) {
        ParamsFinalization();
        return 0;
    }
    // Without a display nothing is opened: the program says how to start it.
    if (!DisplayAvailable()) {
        std::fputs("VexaPro: no display found; start it under a virtual one: xvfb-run ./vexa run\n", stderr);
        ParamsFinalization();
        return 1;
    }
    InstallProgram();
    if (qEnvironmentVariableIntValue("VEXA_DIAG_SIGNAL_MASKS") == 1)
        TDBEvents::RegisterEvent(dbeAfterOpen, &LogThreadSignalMasks);

    PreviousMessageHandler = qInstallMessageHandler(&EndOnDisplayLoss);
    TVexaApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle);
    QApplication::setApplicationVersion(ProgramVersion);
    QuitOnSignals({SIGTERM, SIGINT});

    THandOffListener handOff;
    try {
        handOff.Start();
    } catch (const std::exception& e) {
        LogDiagnosticLine(
            QStringLiteral("Startup"),
            QStringLiteral("Other copies cannot reach this one: %1").arg(QString::fromUtf8(e.what())));
    }

    int rc = 0;
    {
        TProgramSession session;
        IProgramWindow* mainWindow = &session.MainWindow();
        // The first quit signal closes the main window without questions (the
        // database is closed by its orderly path); a second ends the loop.
        SetFirstQuitSignalHandler([mainWindow] { mainWindow->CloseForSessionEnd(); });
        // The quit signals are accepted from here on; every attach holds them.
        AcceptQuitSignals();
        // A question open while the program is asked to end (the start tests).
        if (qEnvironmentVariableIntValue("VEXA_DIAG_PROMPT_AFTER_OPEN") == 1) {
            static QWidget* promptWindow = mainWindow->Widget();
            TDBEvents::RegisterEvent(dbeAfterOpen, [] {
                QTimer::singleShot(0, promptWindow, [] {
                    LogDiagnosticLine(QStringLiteral("Startup"), QStringLiteral("prompt shown"));
                    ShowMessageBoxOwned(promptWindow, QStringLiteral("Diagnostic prompt"), ProgramTitle, MB_OK);
                });
            });
        }
        // A question open before the main loop runs (asked while the start
        // opens the database), for the start tests.
        if (qEnvironmentVariableIntValue("VEXA_DIAG_PROMPT_IN_OPEN") == 1) {
            static QWidget* promptWindow = mainWindow->Widget();
            TDBEvents::RegisterEvent(dbeAfterOpen, [] {
                LogDiagnosticLine(QStringLiteral("Startup"), QStringLiteral("prompt in open shown"));
                ShowMessageBoxOwned(promptWindow, QStringLiteral("Diagnostic prompt"), ProgramTitle, MB_OK);
            });
        }
        session.Show();
        // A quit signal that came before the loop ran (a question at start
        // answered by it) ends the loop as soon as it starts.
        if (QuitSignalReceived()) QTimer::singleShot(0, &app, &QCoreApplication::quit);
        rc = app.exec();
        // However the loop ended, the window closes the database and stops the
        // threads before the client library and the logs go.
        SetFirstQuitSignalHandler({});
        // The listeners stop while the application object is still there.
        AIHostDone();
    }
    FinishProgram();
    ParamsFinalization();
    return rc;
}
