// The preview's zoom steps, the wheel over the text view, copy and the
// main window's zoom-reset entry, on the window over a small mailbox.
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"

#include "core/settings/SettingsLayout.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTextBrowser>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowBaseTest;

TEST(MailZoomSteps, boundsAndRounding) {
    struct Case {
        int From, In, Out;
    };
    // Each row is a start value, the step in and the step out, with a factor of 1.25 both ways.
    // Stepping out stops at 40: 41 / 1.25 is 32.8 but gives 40. Stepping in stops at 1000: 900 ×
    // 1.25 is 1125 but gives 1000. The 50 and 110 rows land on halves, 62.5 going down to 62 and
    // 137.5 up to 138.
    const Case cases[] = {
        {100, 125, 80}, {41, 51, 40}, {40, 50, 40}, {900, 1000, 720}, {1000, 1000, 800}, {50, 62, 40}, {110, 138, 88},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TMailForm::ZoomedIn(c.From), c.In) << c.From;
        EXPECT_EQ(TMailForm::ZoomedOut(c.From), c.Out) << c.From;
    }
    // Halves go to the even neighbour: 50 / 1.25 = 40, 10 × 1.25 = 12.5.
    EXPECT_EQ(TMailForm::ZoomedIn(10), 12);
}

class MailPreviewInputTest : public MailWindowBaseTest {
protected:
    // The zoom scale is a setting that lives outside the form, so it is reset here; otherwise a
    // value such as 80 could reach the next test. The form is closed before the base fixture is
    // torn down.
    void TearDown() override {
        CloseForm();
        Settings::Layout::MailZoomScale.Reset();
        MailWindowBaseTest::TearDown();
    }
};

TEST_F(MailPreviewInputTest, ctrlWheelZoomsPlainWheelScrollsAndTheShellResetsTheZoom) {
    TMailForm& f = OpenForm();
    Settings::Layout::MailZoomScale = 100;
    f.TextMem->setVisible(true);
    QString many;
    // 400 lines in a view 200 pixels high give the scroll bar a range to move in, which the plain
    // wheel check below relies on.
    for (int i = 0; i < 400; ++i) many += QStringLiteral("line %1\n").arg(i);
    f.TextMem->setPlainText(many);
    f.TextMem->resize(300, 200);
    QApplication::processEvents();
    // The event goes to the viewport, where a scroll area receives its wheel input. A delta of 120
    // is one notch of a common mouse wheel, positive for away from the user. sendEvent delivers at
    // once, so the setting can be checked right after the call.
    auto wheel = [&](Qt::KeyboardModifiers Mods, int Delta) {
        const QPointF at(20, 20);
        QWheelEvent e(at, f.TextMem->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.TextMem->viewport(), &e);
    };
    wheel(Qt::ControlModifier, 120);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    // Two notches back from 125 pass through 100 and end at 80.
    wheel(Qt::ControlModifier, -120);
    wheel(Qt::ControlModifier, -120);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 80);
    const int before = f.TextMem->verticalScrollBar()->value();
    wheel(Qt::NoModifier, -120);
    EXPECT_GT(f.TextMem->verticalScrollBar()->value(), before) << "without Ctrl the view scrolls";
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 80);
    // The module is installed before the shell interface is looked up, and the lookup must give a
    // window before the reset is called through it.
    InstallMailModule();
    IMailWindowShell* window = ShellInterface<IMailWindowShell>();
    ASSERT_NE(window, nullptr);
    window->MailZoomReset(&f);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 100);
}

// The keys over the window with the fixture's mailbox.
class MailPreviewKeysTest : public vexatest::MailWindowTest {
protected:
    void TearDown() override {
        CloseForm();
        Settings::Layout::MailZoomScale.Reset();
        vexatest::MailWindowTest::TearDown();
    }
};

TEST_F(MailPreviewKeysTest, keypadZoomTakesTheZoomStepsAndCtrlFFindsTheTextInTheShownView) {
    TMailForm& f = OpenForm();
    Settings::Layout::MailZoomScale = 100;
    // The key goes straight to the form's handler, so these presses do not depend on which widget
    // Qt would deliver them to.
    auto key = [&](int Key, Qt::KeyboardModifiers Mods) {
        QKeyEvent e(QEvent::KeyPress, Key, Mods);
        f.FormKeyDown(&e);
        return e.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    EXPECT_TRUE(key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_TRUE(key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 80);

    // Ctrl+F needs a shown message and the focus in its text.
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Work.Inbox();
    shape.Date = DaysAgo(0);
    const qint64 id = AddMessage(shape).ID;
    f.LoadFolderTree(true, Work.Inbox());
    // The folder load finishes through a timer, so the list is rebuilt only once the timer has
    // stopped and loading is over.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; }, 30000));
    f.RebuildMessageList(true, QString(), true);
    const QModelIndex node = FindNodeByID(f.MessagesVT, id);
    ASSERT_TRUE(node.isValid());
    f.MessagesVT->setCurrentIndex(node);
    // The focus change shows the message a moment later; that showing
    // would replace the text put in below, so it runs first.
    ASSERT_TRUE(vexauitest::SpinUntil(
        [&] { return !f.ShowMessageTimer->isActive() && !f.FMessageLoading && LastShownMessageID == id; }, 30000));
    f.TextMem->setVisible(true);
    f.TextMem->setPlainText(QStringLiteral("alpha needle beta\nneedle again"));
    // The cursor is put behind both matches, so a search forward finds nothing until it wraps.
    QTextCursor end = f.TextMem->textCursor();
    end.movePosition(QTextCursor::End);
    f.TextMem->setTextCursor(end);
    f.activateWindow();
    f.TextMem->setFocus();
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return f.TextMem->hasFocus(); }, 10000));
    // The answer is set up before the key press, because the dialog is opened and answered while
    // the key handler is still running.
    auto answered = vexauitest::Once<TInputTextDialog>([](TInputTextDialog* d) {
        d->TextEd->setText(QStringLiteral("needle"));
        d->OKBtn->click();
    });
    EXPECT_TRUE(key(Qt::Key_F, Qt::ControlModifier));
    EXPECT_TRUE(*answered);
    // From the end the search goes on from the top: the first match.
    EXPECT_EQ(f.TextMem->textCursor().selectedText(), QStringLiteral("needle"));
    // "alpha " takes positions 0 to 5, so the first match starts at 6; the second one would start
    // at 18.
    EXPECT_EQ(f.TextMem->textCursor().selectionStart(), 6);
}

TEST_F(MailPreviewInputTest, copyIsEnabledOnlyWithASelectionInTheFocusedView) {
    TMailForm& f = OpenForm();
    f.TextMem->setVisible(true);
    f.TextMem->setPlainText(QStringLiteral("some text to copy"));
    QApplication::setActiveWindow(&f);
    f.TextMem->setFocus();
    QApplication::processEvents();
    // The action's state is recomputed by an explicit call, here and again after the selection
    // changes.
    f.CopyTextUpdate();
    EXPECT_FALSE(f.CopyText->isEnabled());
    f.SelectAllTextMIClick();
    f.CopyTextUpdate();
    // Whether the view gets the focus depends on the platform's window activation, so the enabled
    // state is checked only when it has it.
    if (f.TextMem->hasFocus()) {
        EXPECT_TRUE(f.TextMem->textCursor().hasSelection());
        EXPECT_TRUE(f.CopyText->isEnabled());
    }
}

} // namespace
