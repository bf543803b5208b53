// Auto-type on a private X server (Xvfb started by this program): a client
// of our own shows titled windows and reports the keysyms it receives. The
// target search skips our own, unnamed and unmapped windows; values with
// Tab, CR and characters outside the keymap arrive as single keysyms with
// the keymap restored after; a refused activation types nothing and says
// so in the log; a held modifier delays typing. Without a window manager
// (direct focus) and with a tiny EWMH stand-in.
#include "modules/passwords/AutoType.h"

#include "core/settings/Diagnostics.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Three characters outside ASCII, then CR and a plain letter. In the first test they must arrive
// as five keysyms: df, 10020ac, 101f600, ff0d, 78.
const QString AutoTypeSecret = QString::fromUtf8("\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80\rx");

::Display* QtDisplay() {
    // Null when Qt does not run on X11; SetUp asserts against that before anything else uses the
    // display.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The keycodes holding Sym on any level, from the server.
int KeycodesHolding(KeySym Sym) {
    ::Display* d = QtDisplay();
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
    int found = 0;
    // The table holds per entries for every keycode. With keycodes 8 to 255 and 7 per code that
    // makes 248 * 7 = 1736 slots. Slots are counted, so a keysym on two levels of one key counts
    // twice.
    for (int i = 0; i < (max - min + 1) * per; ++i)
        if (syms[i] == Sym) ++found;
    XFree(syms);
    return found;
}

// Runs the helper client as a child process and talks to it by lines: Send writes a command,
// WaitLine takes the matching reply out of Lines, and Keys collects the key reports. The auto-type
// code itself runs in this process, and its diagnostics gather in Log.
class AutoTypeXcbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_NE(QtDisplay(), nullptr);
        // The sink captures this fixture, so TearDown has to replace it before the fixture is
        // gone.
        SetDiagnosticSink([this](const QString&, const QString& text) { Log << text; });
        Client.setProgram(vexatest::BuiltFile("vexa_autotype_test_client"));
        // Forwards the client's error output to the terminal, leaving its standard output to the
        // line protocol.
        Client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Client.start();
        ASSERT_TRUE(Client.waitForStarted()) << Client.errorString().toStdString();
        // The client says this after opening its display, so windows can be requested from here
        // on.
        ASSERT_TRUE(WaitLine(QStringLiteral("ready")));
    }
    void TearDown() override {
        // The hooks outlive a test, while the lambdas put into them refer to that test's local
        // variables.
        AutoTypeHooks() = TAutoTypeHooks();
        Main.reset();
        Own.reset();
        // End of input makes the client leave its loop; waiting for its exit comes before the root
        // window is cleaned up.
        Client.closeWriteChannel();
        Client.waitForFinished();
        ::Display* d = QtDisplay();
        const Window root = DefaultRootWindow(d);
        // The client sets these on the root window, where they outlast it. Left in place, they
        // would announce a window manager to the next test.
        XDeleteProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False));
        XDeleteProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False));
        // One test ends with Control held down, and all tests share the server.
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, CurrentTime);
        XSync(d, False);
        SetDiagnosticSink({});
    }

    void Read() {
        while (Client.canReadLine())
            Lines << QString::fromUtf8(Client.readLine()).trimmed();
    }
    // The first line starting with Prefix, taken from the list.
    bool WaitLine(const QString& Prefix, QString* Line = nullptr) {
        // Each try waits up to 5 ms for output and then searches the lines. The match is removed
        // so that a later wait cannot take the same reply twice; other lines, such as key reports,
        // stay for Keys.
        return vexatest::ProcessUntil([&] {
            Client.waitForReadyRead(5);
            Read();
            for (qsizetype i = 0; i < Lines.size(); ++i)
                if (Lines[i].startsWith(Prefix)) {
                    if (Line) *Line = Lines[i];
                    Lines.removeAt(i);
                    return true;
                }
            return false;
        });
    }
    void Send(const QString& Command) {
        Client.write((Command + QLatin1Char('\n')).toUtf8());
        Client.waitForBytesWritten();
    }
    unsigned long NewWindow(const QString& Label, bool Mapped, const QString& Title) {
        // The title goes last because it may contain spaces: the client takes the rest of the
        // line.
        Send(QStringLiteral("window %1 %2 %3").arg(Label).arg(Mapped ? 1 : 0).arg(Title));
        QString line;
        EXPECT_TRUE(WaitLine(QStringLiteral("window ") + Label + QLatin1Char(' '), &line));
        // From "window target 123" this takes the third word, 123. If the reply never came, the
        // result is 0.
        return line.section(QLatin1Char(' '), 2).toULong();
    }
    // Called after the other windows are made: without a window manager a new window starts on top
    // of the stack, so the earlier ones lie below it.
    void ShowMain() {
        Main = std::make_unique<QWidget>();
        Main->setWindowTitle(QStringLiteral("Vexa"));
        Main->resize(200, 150);
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }
    // The keysyms received by the window of Label since the last call.
    QStringList Keys(const QString& Label) {
        // The client handles its pending X events before answering, so key reports for events
        // already sent arrive ahead of the pong.
        Send(QStringLiteral("ping"));
        EXPECT_TRUE(WaitLine(QStringLiteral("pong")));
        // Keys that reached another window are kept with a mark instead of being dropped, so an
        // empty result means that no window got a key. Lines of other kinds go back into Lines.
        QStringList keys, rest;
        for (const QString& line : Lines) {
            if (line.startsWith(QStringLiteral("key ") + Label + QLatin1Char(' '))) keys << line.section(' ', 2);
            else if (line.startsWith(QStringLiteral("key "))) keys << (QStringLiteral("elsewhere:") + line);
            else rest << line;
        }
        Lines = rest;
        return keys;
    }
    // Counts without removing and without a ping, so the restore hook can poll it and Keys still
    // finds the lines afterwards.
    qsizetype KeyLines() {
        Read();
        return std::count_if(Lines.begin(), Lines.end(), [](const QString& l) { return l.startsWith("key "); });
    }
    bool LogHolds(const QString& Text) const {
        return std::any_of(Log.begin(), Log.end(), [&](const QString& l) { return l.contains(Text); });
    }

    QProcess Client;
    QStringList Lines, Log;
    std::unique_ptr<QWidget> Main, Own;
};

TEST_F(AutoTypeXcbTest, typesIntoTheFirstForeignWindowBelowWithSpareKeycodesRestored) {
    // Made first, so it lies lowest. The search has to pass our own dialog, the untitled window,
    // the one titled with blanks and the unmapped one before it reaches this.
    NewWindow(QStringLiteral("target"), true, QString::fromUtf8("Log in \xE2\x80\x93 Site"));
    Own = std::make_unique<QWidget>();
    Own->setWindowTitle(QStringLiteral("Our own dialog"));
    Own->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Own.get()));
    NewWindow(QStringLiteral("unnamed"), true, QString());
    NewWindow(QStringLiteral("blank"), true, QStringLiteral("   "));
    NewWindow(QStringLiteral("unmapped"), false, QStringLiteral("Hidden"));
    ShowMain();
    // The keymap goes back only after the client saw every key.
    const QStringList expected = {"61", "6e", "ff09", "6e", "61", "ff09", "df", "10020ac", "101f600", "ff0d", "78",
                                  "ff0d"};
    bool boundSeen = false;
    // Holds back the restoring until all twelve keys are reported. The client looks keysyms up in
    // the server's current map, so restoring earlier would make it misread keys still on their
    // way.
    AutoTypeHooks().BeforeMappingRestored = [&] {
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return KeyLines() >= expected.size(); }));
        const int holding = KeycodesHolding(0x10020ac);
        boundSeen = holding > 0;
        EXPECT_TRUE(boundSeen) << holding;
    };
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("an\tna"), AutoTypeSecret), TAutoTypeResult::Typed);
    EXPECT_EQ(Keys(QStringLiteral("target")), expected);
    // Proves that the hook ran and saw the binding; without it the zero counts below would also
    // hold if nothing had ever been bound.
    EXPECT_TRUE(boundSeen);
    EXPECT_EQ(KeycodesHolding(0x10020ac), 0);
    EXPECT_EQ(KeycodesHolding(0x101f600), 0);
    // Neither the user name nor the password may appear in any diagnostic line.
    for (const QString& line : Log)
        EXPECT_FALSE(line.contains(AutoTypeSecret) || line.contains(QStringLiteral("an\tna"))) << line.toStdString();
}

TEST_F(AutoTypeXcbTest, withAWindowManagerTheActivationMustGiveTheFocusFirst) {
    const unsigned long keeper = NewWindow(QStringLiteral("keeper"), true, QStringLiteral("Keeper"));
    const unsigned long target = NewWindow(QStringLiteral("target"), true, QStringLiteral("Site"));
    ShowMain();
    // Bottom to top: the main window is last and therefore topmost, with the target directly below
    // it and the keeper under that.
    const QString stacking = QStringLiteral("wm %1 %2 %3").arg(keeper).arg(target).arg(Main->winId());
    Send(stacking);
    ASSERT_TRUE(WaitLine(QStringLiteral("wm")));
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("u"), QStringLiteral("P")), TAutoTypeResult::Typed);
    // The capital arrives as 50, not 70, and the client leaves out the Shift key itself.
    EXPECT_EQ(Keys(QStringLiteral("target")), (QStringList{"75", "ff09", "50", "ff0d"}));
    // A target whose activation is refused while another window keeps the
    // focus: nothing is typed anywhere.
    Send(QStringLiteral("refuse target"));
    ASSERT_TRUE(WaitLine(QStringLiteral("refused")));
    // The first run left the focus on the target. It has to move away, or the refused activation
    // would make no difference.
    Send(QStringLiteral("focus keeper"));
    ASSERT_TRUE(WaitLine(QStringLiteral("focused")));
    // A refusal shows itself by the focus not arriving in time, so a short limit keeps the test
    // quick.
    AutoTypeHooks().FocusTimeoutMs = 300;
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("u"), QStringLiteral("P")),
              TAutoTypeResult::FocusRefused);
    EXPECT_TRUE(Keys(QStringLiteral("keeper")).isEmpty());
    EXPECT_TRUE(LogHolds(QStringLiteral("Auto-type: the target window did not take the focus")));
}

TEST_F(AutoTypeXcbTest, aHeldModifierDelaysTypingOrStopsIt) {
    NewWindow(QStringLiteral("target"), true, QStringLiteral("Site"));
    ShowMain();
    ::Display* d = QtDisplay();
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    // The key is pressed on the server and stays down when typing is requested.
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XSync(d, False);
    bool waited = false;
    // Releases Control from inside the wait, so the typing can go on; waited shows that the wait
    // really took place.
    AutoTypeHooks().WaitingForModifiers = [&] {
        waited = true;
        XTestFakeKeyEvent(d, control, False, CurrentTime);
        XSync(d, False);
    };
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("ab"), QStringLiteral("c")), TAutoTypeResult::Typed);
    EXPECT_TRUE(waited);
    EXPECT_EQ(Keys(QStringLiteral("target")), (QStringList{"61", "62", "ff09", "63", "ff0d"}));
    // Never released: nothing is typed. (Typing raised the target: the
    // user is back in the main window first.)
    Main->raise();
    XRaiseWindow(d, Window(Main->winId()));
    XSync(d, False);
    // Drops the hook above, which would release Control again; this time the wait has to run into
    // its 200 ms limit.
    AutoTypeHooks() = TAutoTypeHooks();
    AutoTypeHooks().ModifierTimeoutMs = 200;
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XSync(d, False);
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("ab"), QStringLiteral("c")),
              TAutoTypeResult::ModifiersHeld);
    EXPECT_TRUE(Keys(QStringLiteral("target")).isEmpty());
}

TEST_F(AutoTypeXcbTest, withoutAForeignWindowBelowNothingHappens) {
    // The one foreign window has no title, so the search ends without a target.
    NewWindow(QStringLiteral("unnamed"), true, QString());
    ShowMain();
    EXPECT_EQ(AutoTypeCredentials(Main.get(), QStringLiteral("u"), QStringLiteral("p")), TAutoTypeResult::NoTarget);
    EXPECT_TRUE(Keys(QStringLiteral("unnamed")).isEmpty());
}

// Starts Xvfb on a display number it picks itself; -1 when it cannot.
pid_t StartXvfb(QByteArray& Display) {
    // The pipe brings the display number back from the child. Its descriptors stay open across
    // exec, so Xvfb can write to the number passed with -displayfd.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray number;
    pollfd in{fds[0], POLLIN, 0};
    // Reads up to the newline, waiting at most 30 seconds for each byte. If Xvfb cannot be run,
    // the child exits, its end of the pipe closes and read returns 0; that needs the parent's own
    // write end to be closed already.
    while (!number.endsWith('\n') && ::poll(&in, 1, 30000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // "99" followed by a newline becomes ":99".
    Display = ":" + number.trimmed();
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    QByteArray display;
    // Comes before QApplication, which connects to the display named in the environment when it is
    // constructed.
    const pid_t xvfb = StartXvfb(display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb could not be started: the auto-type tests need it\n");
        return 1;
    }
    ::setenv("DISPLAY", display.constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int rc = 1;
    {
        // The inner block destroys the application, and with it the X connection, before the
        // server is stopped.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return rc;
}
