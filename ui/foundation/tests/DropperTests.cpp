// The file drag source offscreen: drag detection driven by synthetic input,
// and the drag's data asked for as a drop target asks (offscreen Qt has no
// drag of its own, so the test plays the platform's part).

#include "ui/foundation/widgets/Dropper.h"

#include "core/platform/VexaError.h"
#include "testing/TestSupport.h"

#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Gives each test an exposed window, an empty count of file requests and a temporary folder.
// DropUps rises with each call of the callback from WriteTwoFiles, which lets a test tell "asked
// once" from "asked again".
class DropperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window.resize(200, 200);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // This switch applies to the whole program, so TearDown turns it off again for the next
        // test.
        SetDropperDragEnabled(true);
    }
    void TearDown() override {
        // Some tests end with the button still held. Qt keeps the button state for the whole
        // application, so the next test would otherwise begin with a pressed button.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            QTest::mouseRelease(Window.windowHandle(), Qt::LeftButton, {}, Start);
        SetDropperDragEnabled(false);
    }

    void Press() { QTest::mousePress(Window.windowHandle(), Qt::LeftButton, {}, Start); }
    void Release() { QTest::mouseRelease(Window.windowHandle(), Qt::LeftButton, {}, Start); }
    void MoveTo(QPoint Point) { QTest::mouseMove(Window.windowHandle(), Point); }

    // Runs the detection after a press; Step(elapsed ms) drives the input
    // from a timer while the detection watches.
    bool Detect(std::function<void(qint64)> Step, qint64* Took = nullptr,
                std::function<bool()> Run = {}) {
        // The press must come first: without a button down the detection gives up at once with
        // false.
        Press();
        QElapsedTimer clock;
        QTimer driver;
        if (Step) {
            // The timer fires inside the event loop that the detection runs while it waits, so the
            // input arrives during the call. Without a Step the button simply stays down and
            // still.
            QObject::connect(&driver, &QTimer::timeout, [&] { Step(clock.elapsed()); });
            driver.start(20);
        }
        clock.start();
        // Run replaces the usual call with another overload. On return the button may still be
        // down, since nothing here releases it.
        const bool result = Run ? Run() : DetectDragStart(&Window, Window.mapToGlobal(Start));
        if (Took) *Took = clock.elapsed();
        driver.stop();
        return result;
    }

    // Writes the two files of a drop and names them, in that order.
    TDropUp WriteTwoFiles() {
        // The callback keeps a pointer to the fixture and must not be used after the test has
        // ended.
        return [this](QStringList& Files) {
            ++DropUps;
            for (const char* name : {"first.txt", "second.txt"}) {
                const QString path = Folder.File(QLatin1String(name));
                QFile file(path);
                if (file.open(QIODevice::WriteOnly)) file.write(name);
                Files << path;
            }
        };
    }
    // The expected list has one encoded file URL per line, and each line ends in CR LF, the last
    // one included.
    QByteArray ExpectedUriList() const {
        return QUrl::fromLocalFile(Folder.File(QStringLiteral("first.txt"))).toEncoded() + "\r\n" +
               QUrl::fromLocalFile(Folder.File(QStringLiteral("second.txt"))).toEncoded() + "\r\n";
    }

    QWidget Window;
    QPoint Start{50, 50};
    vexatest::TempFolder Folder;
    int DropUps = 0;
};

TEST_F(DropperTest, quickClickIsNoDrag) {
    // The first step, about 20 ms after the press, already lets go.
    EXPECT_FALSE(Detect([this](qint64) { Release(); }));
}

TEST_F(DropperTest, holdingTheButtonStillStartsADragAfterHalfASecond) {
    qint64 took = 0;
    EXPECT_TRUE(Detect({}, &took));
    // Slightly below 500 so that clock rounding does not fail the test.
    EXPECT_GE(took, 490);
}

TEST_F(DropperTest, moveBeyondTheDragDistanceStartsADragOnlyAfter200ms) {
    // Clearly beyond the distance Qt uses, whatever its setting is.
    const int far = QApplication::startDragDistance() + 20;
    // Early far move, then small moves inside the distance, then release.
    bool jumped = false;
    EXPECT_FALSE(Detect([&](qint64 elapsed) {
        if (!jumped) {
            jumped = true;
            // On a slow machine the first step can come late. A jump near or after 200 ms would
            // rightly start a drag, so it is left out from 150 ms on.
            if (elapsed < 150) MoveTo(Start + QPoint(far, far));
            return;
        }
        // The remainder shifts x between 0 and 1, which gives real moves that stay well inside the
        // distance.
        if (elapsed < 300) MoveTo(Start + QPoint(elapsed % 2, 0));
        else Release();
    }));
    ASSERT_TRUE(jumped);
    // The next Detect presses again and needs a button that is up.
    Release();
    // Small moves keep the watch busy; a far move after 200 ms is a drag
    // (the release right after it comes too late).
    bool moved = false;
    EXPECT_TRUE(Detect([&](qint64 elapsed) {
        if (moved) Release();
        else if (elapsed < 250) MoveTo(Start + QPoint(elapsed % 2, 0));
        else {
            // Set before the jump, so the next step, about 20 ms later, releases the button.
            moved = true;
            MoveTo(Start + QPoint(far, 0));
        }
    }));
    EXPECT_TRUE(moved);
}

TEST_F(DropperTest, clientPointAndCursorVariantsWatchAroundThePress) {
    // Away from the screen's origin, a client point differs from its
    // screen point; small moves near the press after 200 ms are no drag
    // only when the watch is centred on the press.
    Window.move(300, 300);
    // Lets the move take effect before points are mapped to the screen.
    QCoreApplication::processEvents();
    auto smallMovesThenRelease = [this](qint64 elapsed) {
        if (elapsed < 300) MoveTo(Start + QPoint(1 + elapsed % 2, 1));
        else Release();
    };
    // Start is passed as a client point. Taken for a screen point it would lie some 300 pixels
    // from the pointer, and the first small move after 200 ms would count as a drag.
    EXPECT_FALSE(Detect(smallMovesThenRelease, nullptr, [this] { return DetectDragStart(&Window, Start); }));
    Release();
    // The overload without a point uses the cursor's position, so the cursor has to be at the
    // press beforehand.
    QCursor::setPos(Window.mapToGlobal(Start));
    EXPECT_FALSE(Detect(smallMovesThenRelease, nullptr, [this] { return DetectDragStart(&Window); }));
}

TEST_F(DropperTest, escapeEndsTheWatchWithoutDrag) {
    // The button stays down and still, which alone would become a drag after half a second, so
    // false can only come from the key.
    EXPECT_FALSE(Detect([this](qint64) { QTest::keyClick(Window.windowHandle(), Qt::Key_Escape); }));
}

TEST_F(DropperTest, noButtonDownIsNoDrag) {
    EXPECT_FALSE(DetectDragStart(&Window, Window.mapToGlobal(Start)));
}

TEST_F(DropperTest, dataAskedWhileTheButtonIsDownIsEmptyAndWritesNothing) {
    THDropDataObject data(WriteTwoFiles());
    EXPECT_EQ(data.formats(), QStringList({QStringLiteral("text/uri-list")}));
    Press();
    // A target may ask while the pointer is only passing over it. It gets an empty answer, and no
    // file is written for a drop that may never happen.
    EXPECT_TRUE(data.data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_EQ(DropUps, 0);
    EXPECT_FALSE(QFile::exists(Folder.File(QStringLiteral("first.txt"))));
    Release();
    // The first request after the release calls the owner and writes the files. The later urls()
    // and hasFormat() calls reuse that answer, so the count stays at 1.
    EXPECT_EQ(data.data(QStringLiteral("text/uri-list")), ExpectedUriList());
    EXPECT_EQ(data.urls().size(), 2);
    EXPECT_FALSE(data.hasFormat(QStringLiteral("text/plain")));
    EXPECT_EQ(DropUps, 1);
}

// Plays the platform's drag with a script of its own.
class TScriptedDropper : public TDropper {
public:
    // Must be set before a drag runs, since calling an empty std::function throws. Its return
    // value is the result of the drag.
    std::function<Qt::DropAction(QDrag&)> Script;
    bool DroppingDuringDrag = false;

protected:
    Qt::DropAction ExecDrag(QDrag& Drag) override {
        // Noted during the drag because FIsDropping is false again once StartDrag has returned.
        DroppingDuringDrag = FIsDropping;
        return Script(Drag);
    }
};

TEST_F(DropperTest, dropAsksTheOwnerOnceAfterReleaseAndEndsTheDrag) {
    TScriptedDropper dropper;
    dropper.OnDropUp = WriteTwoFiles();
    int ends = 0;
    dropper.OnEndDrag = [&] { ++ends; };
    QByteArray during, dropped, again;
    dropper.Script = [&](QDrag& drag) {
        // Plays a target that has agreed to a copy.
        emit drag.actionChanged(Qt::CopyAction);
        Press();
        during = drag.mimeData()->data(QStringLiteral("text/uri-list"));
        Release();
        dropped = drag.mimeData()->data(QStringLiteral("text/uri-list"));
        // The second request must return the same bytes without calling OnDropUp again.
        again = drag.mimeData()->data(QStringLiteral("text/uri-list"));
        return Qt::CopyAction;
    };
    dropper.StartDrag(&Window);
    EXPECT_TRUE(dropper.DroppingDuringDrag);
    EXPECT_FALSE(dropper.FIsDropping);
    EXPECT_TRUE(during.isEmpty());
    EXPECT_EQ(dropped, ExpectedUriList());
    EXPECT_EQ(again, dropped);
    EXPECT_EQ(DropUps, 1);
    EXPECT_EQ(ends, 1);
    QFile second(Folder.File(QStringLiteral("second.txt")));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("second.txt"));
}

TEST_F(DropperTest, dropThatTheTargetAsksForLaterIsWaitedFor) {
    TScriptedDropper dropper;
    dropper.OnDropUp = WriteTwoFiles();
    QByteArray dropped;
    dropper.Script = [&](QDrag& drag) {
        // As on X11: the drag has ended when the target asks.
        QPointer<QMimeData> data = drag.mimeData();
        // The zero timer fires only after ExecDrag has returned, so StartDrag itself must keep
        // handling events until the data is fetched. The QPointer turns null if the data object is
        // deleted first.
        QTimer::singleShot(0, [&dropped, data] {
            if (data) dropped = data->data(QStringLiteral("text/uri-list"));
        });
        return Qt::CopyAction;
    };
    dropper.StartDrag(&Window);
    // Checked right after StartDrag, with no event handling in between.
    EXPECT_EQ(DropUps, 1);
    EXPECT_EQ(dropped, ExpectedUriList());
}

TEST_F(DropperTest, refusedOrDisabledDragsWriteNothingAndStillEnd) {
    struct Case {
        const char* Name;
        bool Enabled;
        bool SwitchOffDuringDrag;
        Qt::DropAction Result;
    };
    // Three ways to write nothing: the target refuses, this dropper is disabled, or the common
    // switch goes off in mid-drag. The last case must stay last, since the loop does not turn that
    // switch on again.
    const Case cases[] = {{"refused", true, false, Qt::IgnoreAction},
                          {"disabled", false, false, Qt::IgnoreAction},
                          {"switched off", true, true, Qt::IgnoreAction}};
    for (const Case& c : cases) {
        TScriptedDropper dropper;
        dropper.Enabled = c.Enabled;
        dropper.OnDropUp = WriteTwoFiles();
        int ends = 0;
        dropper.OnEndDrag = [&] { ++ends; };
        QByteArray asked;
        dropper.Script = [&](QDrag& drag) {
            if (c.SwitchOffDuringDrag) SetDropperDragEnabled(false);
            // Only a drag that may complete is asked for its data.
            if (!c.Enabled || c.SwitchOffDuringDrag) asked = drag.mimeData()->data(QStringLiteral("text/uri-list"));
            return c.Result;
        };
        dropper.StartDrag(&Window);
        EXPECT_TRUE(asked.isEmpty()) << c.Name;
        EXPECT_EQ(DropUps, 0) << c.Name;
        EXPECT_EQ(ends, 1) << c.Name;
        EXPECT_FALSE(QFile::exists(Folder.File(QStringLiteral("first.txt")))) << c.Name;
    }
}

TEST_F(DropperTest, ownersErrorIsRaisedAfterTheDragHasEnded) {
    TScriptedDropper dropper;
    dropper.OnDropUp = [](QStringList&) { throw EVexaError(QStringLiteral("disk full")); };
    int ends = 0;
    dropper.OnEndDrag = [&] { ++ends; };
    // A starting value that is not empty, so the check below also proves that the data was asked
    // for.
    QByteArray dropped = "unset";
    dropper.Script = [&](QDrag& drag) {
        // The owner's exception does not come out of this call: the asker sees empty data, and
        // StartDrag raises the error later.
        dropped = drag.mimeData()->data(QStringLiteral("text/uri-list"));
        return Qt::CopyAction;
    };
    try {
        dropper.StartDrag(&Window);
        ADD_FAILURE() << "no error raised";
    } catch (const EVexaError& error) {
        EXPECT_STREQ(error.what(), "disk full");
        // Already 1 here, so OnEndDrag ran before the error left StartDrag.
        EXPECT_EQ(ends, 1);
    }
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_FALSE(dropper.FIsDropping);
}

TEST_F(DropperTest, noWindowIsADragAndDropError) {
    TDropper dropper;
    // Never shown, so it has no window to drag from and must give the same error as a null source.
    QWidget hidden;
    for (QWidget* source : {static_cast<QWidget*>(nullptr), &hidden}) {
        try {
            dropper.StartDrag(source);
            ADD_FAILURE() << "no error raised";
        } catch (const EVexaError& error) {
            EXPECT_STREQ(error.what(), "Drag & Drop error");
        }
    }
}

} // namespace
