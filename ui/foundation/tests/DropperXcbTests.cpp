// A real drag on an X server (Xvfb): the pointer is moved by XTest from a
// window of this program into the window of a second program that takes or
// refuses file lists, as a file manager would.

#include "ui/foundation/widgets/Dropper.h"

#include "testing/TestSupport.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

// Xlib last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using vexauitest::SpinUntil;

// The target covers x from 400 to 600 and the source 20 to 220, so they do not overlap and the
// pointer has to cross free screen.
constexpr int XDragTargetLeft = 400, XDragTargetTop = 100, XDragSize = 200;

class DropperXcbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before Display is set. TearDown still runs then, which is why it
        // tests the pointer.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display = x11 ? x11->display() : nullptr;
        ASSERT_NE(Display, nullptr);
        Source.setGeometry(20, 100, XDragSize, XDragSize);
        Source.setWindowTitle(QStringLiteral("drag source"));
        Source.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Source));
        Source.windowHandle()->requestActivate();
        // Keys sent by XTest go to the window with the focus, so Esc would miss this program
        // without the wait.
        ASSERT_TRUE(SpinUntil([this] { return QGuiApplication::focusWindow() == Source.windowHandle(); }, 10000));
    }
    void TearDown() override {
        if (Target.state() != QProcess::NotRunning) {
            // The target program runs until its window is closed, so it is killed here.
            Target.kill();
            Target.waitForFinished(5000);
        }
        // The button is never left down for the next test.
        if (Display) {
            XTestFakeButtonEvent(Display, 1, False, CurrentTime);
            XFlush(Display);
        }
        SetDropperDragEnabled(false);
    }

    void StartTarget(const char* Mode) {
        // Connected before the start so that no output is missed. Output arrives in pieces of any
        // size and is collected; Said then looks for whole lines.
        QObject::connect(&Target, &QProcess::readyReadStandardOutput, [this] { Output += Target.readAllStandardOutput(); });
        // Keeps the target's error messages out of the output that is searched for lines.
        Target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Target.start(QStringLiteral(VEXA_DROP_TARGET),
                     {QLatin1String(Mode), QString::number(XDragTargetLeft), QString::number(XDragTargetTop),
                      QString::number(XDragSize), QString::number(XDragSize)});
        ASSERT_TRUE(Target.waitForStarted(10000));
        // The window must be on the screen before the pointer sets out, or the drag would find
        // nothing there.
        ASSERT_TRUE(SpinUntil([this] { return Said("ready"); }, 20000));
    }
    // Compares complete lines, so "drop /a/b" does not count as "dropped".
    bool Said(const char* Line) const { return Output.split('\n').contains(QByteArray(Line)); }

    void MoveTo(QPoint Global) {
        // Screen -1 means the one the pointer is on, and CurrentTime asks for no delay. Without
        // the flush the request would wait in Xlib's buffer; the other helpers flush for the same
        // reason.
        XTestFakeMotionEvent(Display, -1, Global.x(), Global.y(), CurrentTime);
        XFlush(Display);
    }
    void Button(bool Down) {
        XTestFakeButtonEvent(Display, 1, Down ? True : False, CurrentTime);
        XFlush(Display);
    }
    void Escape() {
        const KeyCode key = XKeysymToKeycode(Display, XK_Escape);
        XTestFakeKeyEvent(Display, key, True, CurrentTime);
        XTestFakeKeyEvent(Display, key, False, CurrentTime);
        XFlush(Display);
    }

    // Presses on the source, then drags: the pointer walks to the target's
    // middle until the target has seen the drag, then Finish runs (from the
    // drag's own loop).
    void Drag(TDropper& Dropper, std::function<void()> Finish) {
        // StartDrag returns only when the drag is over, so the pointer is moved by a timer that
        // fires inside the drag's own event loop. Finish must end the drag, by a release or by
        // Esc, or StartDrag would go on waiting.
        const QPoint from = Source.mapToGlobal(QPoint(XDragSize / 2, XDragSize / 2));
        const QPoint to(XDragTargetLeft + XDragSize / 2, XDragTargetTop + XDragSize / 2);
        MoveTo(from);
        Button(true);
        // The press travels through the X server; the drag may only start once Qt has seen the
        // button down.
        ASSERT_TRUE(SpinUntil([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, 10000));
        int step = 0;
        bool finished = false;
        QTimer walker;
        walker.setInterval(30);
        QObject::connect(&walker, &QTimer::timeout, [&] {
            if (finished) return;
            if (step < 20 || !Said("enter")) {
                // Keep moving (a little back and forth at the end) until the
                // target has taken notice.
                const int k = std::min(++step, 20);
                // Walks in twentieths of the way: from x = 120 to 500, step 10 is at 310. After
                // step 20 the point stays at the end, and step % 2 moves it by a pixel so that
                // motion events keep coming.
                MoveTo(from + (to - from) * k / 20 + QPoint(step % 2, 0));
                // 400 steps of 30 ms are about 12 seconds. Then the button is released, so a
                // target that never notices the drag fails the test instead of hanging it.
                if (step > 400) {
                    finished = true;
                    Button(false);
                }
                return;
            }
            // Set before Finish, so that a further tick cannot run it twice.
            finished = true;
            Finish();
        });
        walker.start();
        Dropper.StartDrag(&Source);
        walker.stop();
        // After Esc the button is still down and is released here, once the drag is over.
        Button(false);
    }

    TDropUp WriteTwoFiles() {
        return [this](QStringList& Files) {
            ++DropUps;
            for (const char* name : {"one.txt", "two.txt"}) {
                const QString path = Folder.File(QLatin1String(name));
                QFile file(path);
                if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("content of ") + name);
                Files << path;
            }
        };
    }

    ::Display* Display = nullptr;
    QWidget Source;
    QProcess Target;
    // All that the target has printed so far; it is never cut, so Said also finds earlier lines.
    QByteArray Output;
    vexatest::TempFolder Folder;
    int DropUps = 0;
};

TEST_F(DropperXcbTest, dropDeliversTheOwnersFilesInOrder) {
    StartTarget("accept");
    TDropper dropper;
    dropper.OnDropUp = WriteTwoFiles();
    int ends = 0;
    dropper.OnEndDrag = [&] { ++ends; };
    Drag(dropper, [this] { Button(false); });
    // The target is another program and may report the drop after StartDrag has returned, hence
    // the wait.
    ASSERT_TRUE(SpinUntil([this] { return Said("dropped"); }, 20000)) << Output.constData();
    QStringList dropped;
    for (const QByteArray& line : Output.split('\n'))
        if (line.startsWith("drop ")) dropped << QString::fromUtf8(line.mid(5));
    // The list is compared in order: the target must receive the files as the owner added them.
    EXPECT_EQ(dropped, QStringList({Folder.File(QStringLiteral("one.txt")), Folder.File(QStringLiteral("two.txt"))}));
    EXPECT_EQ(DropUps, 1);
    EXPECT_EQ(ends, 1);
    for (const char* name : {"one.txt", "two.txt"}) {
        QFile file(Folder.File(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // Read back from disk, so the files were complete and not just named.
        EXPECT_EQ(file.readAll(), QByteArray("content of ") + name);
    }
}

TEST_F(DropperXcbTest, refusingTargetGetsNothing) {
    StartTarget("refuse");
    TDropper dropper;
    dropper.OnDropUp = WriteTwoFiles();
    int ends = 0;
    dropper.OnEndDrag = [&] { ++ends; };
    Drag(dropper, [this] { Button(false); });
    // The owner is not even asked, so no file is written for a refused drop, yet the drag still
    // reports its end once.
    EXPECT_EQ(DropUps, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(QFile::exists(Folder.File(QStringLiteral("one.txt"))));
    EXPECT_FALSE(Said("dropped"));
}

TEST_F(DropperXcbTest, escapeCancelsTheDrag) {
    StartTarget("accept");
    TDropper dropper;
    dropper.OnDropUp = WriteTwoFiles();
    int ends = 0;
    dropper.OnEndDrag = [&] { ++ends; };
    // Esc over the accepting target; the release afterwards drops nothing.
    Drag(dropper, [this] { Escape(); });
    // The pointer is over a target that would accept, so only the key can have kept the files from
    // being written.
    EXPECT_EQ(DropUps, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(QFile::exists(Folder.File(QStringLiteral("one.txt"))));
    EXPECT_FALSE(Said("dropped"));
}

} // namespace
