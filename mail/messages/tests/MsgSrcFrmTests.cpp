// The message source window: placement kept and refitted, maximised flag,
// Escape, and the modal showing.
#include "mail/messages/MsgSrcFrm.h"

#include "mail/messages/tests/MessagesTestSupport.h"

#include "core/settings/SettingsLayout.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the message source window through its stored settings and its event loop: the placement
// tests write the "MsgSrc" rectangle, show the form and compare what it shows and stores. The
// fixture puts one 1600x900 screen in place of the real desktop, so the fitting does not depend on
// the machine. The maximised flag outlives a test and is reset; the rectangle is not, so a
// placement test stores its own before it makes the form.
struct SourceWindow : ::testing::Test {
    void SetUp() override {
        vexatest::UseEnglishTexts();
        SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1600, 900)}; });
    }
    void TearDown() override {
        Settings::Layout::MsgSrcMaximized.Reset();
        SetScreenListProvider({});
    }
};

} // namespace

TEST_F(SourceWindow, showsAtTheRememberedPlaceAndRemembersNewSizes) {
    Settings::Layout::SetWindowBounds(QStringLiteral("MsgSrc"), QRect(120, 80, 500, 400));
    TMessageSourceForm Form(nullptr);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    EXPECT_EQ(Form.geometry().size(), QSize(500, 400));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Message Source"));
    EXPECT_EQ(Form.Memo1->font().pixelSize(), 13);
    Form.resize(520, 410);
    // Polled, since the new size may reach the settings only with later window events.
    QTRY_COMPARE(Settings::Layout::WindowBounds(QStringLiteral("MsgSrc")).size(), QSize(520, 410));
    // A size beyond the screen is no placement.
    const QSize Screen = Form.screen()->size();
    Form.resize(Screen.width() + 40, Screen.height() + 40);
    // Lets pending events run first: a wrongly stored size would show by then, while a polling
    // check would pass at once on the old value.
    QTest::qWait(0);
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("MsgSrc")).size(), QSize(520, 410));
}

TEST_F(SourceWindow, aRectangleOffTheDesktopIsMovedBackIntoView) {
    SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 800, 600)}; });
    // At x 1500 and y 950 the rectangle lies wholly outside the 800x600 screen, yet its 400x300
    // would fit inside.
    Settings::Layout::SetWindowBounds(QStringLiteral("MsgSrc"), QRect(1500, 950, 400, 300));
    TMessageSourceForm Form(nullptr);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(Form.geometry())) << Form.geometry().x() << "," << Form.geometry().y();
}

TEST_F(SourceWindow, closedMaximisedOpensMaximisedAndKeepsTheNormalRectangle) {
    Settings::Layout::SetWindowBounds(QStringLiteral("MsgSrc"), QRect(100, 100, 450, 350));
    {
        TMessageSourceForm Form(nullptr);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        Form.showMaximized();
        QTRY_VERIFY(Form.isMaximized());
        Form.close();
    }
    EXPECT_TRUE(Settings::Layout::MsgSrcMaximized.Get());
    // The size from before maximising, not that of the maximised window.
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("MsgSrc")).size(), QSize(450, 350));
    TMessageSourceForm Again(nullptr);
    Again.show();
    EXPECT_TRUE(Again.isMaximized());
}

TEST_F(SourceWindow, escapeClosesTheModalWindowAndTheTextIsShownAsGiven) {
    QWidget Owner;
    Owner.show();
    const QString Raw = QStringLiteral("Subject: hi\r\nFrom: a@b.example\r\n\r\nbody \xE9 bytes");
    QString Shown;
    bool Closed = false;
    QTimer Probe;
    Probe.setInterval(10);
    // ShowMessageSource blocks until the dialog closes, so the timer probes it from inside the
    // modal loop, every 10 ms until it is visible.
    QObject::connect(&Probe, &QTimer::timeout, [&] {
        auto* Form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!Form || !Form->isVisible()) return;
        Probe.stop();
        Shown = Form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        QTest::keyClick(Form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), Qt::Key_Escape);
        Closed = true;
    });
    Probe.start();
    ShowMessageSource(&Owner, Raw);
    EXPECT_TRUE(Closed);
    // The editor's plain text parts lines with a bare line feed.
    EXPECT_EQ(Shown, QString(Raw).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(QApplication::activeModalWidget());
}
