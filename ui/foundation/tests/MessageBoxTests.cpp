// The standard message box on the offscreen platform: the Windows flags
// become buttons, icon and default button, the pressed button comes back as
// its Windows id, the owner is restored, listed in ModalOwners for the call
// and has the box centred over it, and callers on other threads wait for the
// box on the user-interface thread.

#include "core/db/client/IBEvents.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/forms/MessageDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using vexauitest::Once;
using vexauitest::SpinUntil;

namespace {

// Compares without the "&" shortcut marks; text() returns a copy, so the button keeps its own. The
// result is null when no button matches.
QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove(u'&') == text) return button;
    return nullptr;
}

} // namespace

TEST(MessageBoxTest, flagsGiveButtonsIconAndDefaultAndThePressedButtonItsID) {
    using SB = QMessageBox::StandardButton;
    // One message box per case: the flags going in, the buttons, icon and default expected in it,
    // the button the test presses and the Windows id that must come back. MB_DEFBUTTON2 counts in
    // the order of the flag's name: in MB_YESNOCANCEL the second is No. MB_HELP adds a button and
    // leaves the default at Ok.
    struct Case {
        int Flags;
        QList<SB> Buttons;
        QMessageBox::Icon Icon;
        SB Default;
        SB Press;
        int Expected;
    } cases[] = {
        {MB_OK, {SB::Ok}, QMessageBox::NoIcon, SB::Ok, SB::Ok, IDOK},
        {MB_OKCANCEL | MB_ICONERROR,
         {SB::Ok, SB::Cancel},
         QMessageBox::Critical,
         SB::Ok,
         SB::Cancel,
         IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         {SB::Yes, SB::No, SB::Cancel},
         QMessageBox::Question,
         SB::No,
         SB::No,
         IDNO},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
         {SB::Yes, SB::No},
         QMessageBox::Warning,
         SB::No,
         SB::Yes,
         IDYES},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
         {SB::Abort, SB::Retry, SB::Ignore},
         QMessageBox::NoIcon,
         SB::Ignore,
         SB::Ignore,
         IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONINFORMATION,
         {SB::Retry, SB::Cancel},
         QMessageBox::Information,
         SB::Retry,
         SB::Retry,
         IDRETRY},
        {MB_OK | MB_HELP, {SB::Ok, SB::Help}, QMessageBox::NoIcon, SB::Ok, SB::Ok, IDOK},
    };
    for (const Case& c : cases) {
        QList<SB> seenButtons;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        SB seenDefault = SB::NoButton;
        // The handler is set up first, as ShowMessageBox() returns after the box is closed, and
        // here nobody but the handler closes it.
        auto handled = Once<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                seenButtons.append(box->standardButton(button));
            seenIcon = box->icon();
            seenDefault = box->standardButton(box->defaultButton());
            box->button(c.Press)->click();
        });
        const int answer = ShowMessageBox(QStringLiteral("Text"), QStringLiteral("Caption"), c.Flags);
        ASSERT_TRUE(*handled) << std::hex << c.Flags;
        // The box does not promise to list its buttons in the order of the flags, so both lists
        // are sorted and compared as sets.
        std::sort(seenButtons.begin(), seenButtons.end());
        QList<SB> expected = c.Buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seenButtons, expected) << std::hex << c.Flags;
        EXPECT_EQ(seenIcon, c.Icon) << std::hex << c.Flags;
        EXPECT_EQ(seenDefault, c.Default) << std::hex << c.Flags;
        EXPECT_EQ(answer, c.Expected) << std::hex << c.Flags;
    }
}

TEST(MessageBoxTest, tryAgainContinueAndTheEscapeKey) {
    auto handled = Once<QMessageBox>([](QMessageBox* box) {
        EXPECT_NE(ButtonWithText(box, QStringLiteral("Try Again")), nullptr);
        // QMessageBox has no standard buttons for these two, so they are found by their text. The
        // order is Cancel, Try Again, Continue, which makes MB_DEFBUTTON3 mean Continue.
        QAbstractButton* go = ButtonWithText(box, QStringLiteral("Continue"));
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(box->defaultButton(), go);
        go->click();
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("t"), QString(), MB_CANCELTRYCONTINUE | MB_DEFBUTTON3),
              IDCONTINUE);
    EXPECT_TRUE(*handled);

    // Escape answers Cancel, and the only button of a box without Cancel.
    for (const auto& [flags, expected] : {std::pair{MB_YESNOCANCEL, IDCANCEL}, std::pair{MB_OK, IDOK}}) {
        // reject() takes the place of the key: MB_YESNOCANCEL gives IDCANCEL, and MB_OK, where OK
        // is the sole way out, gives IDOK.
        handled = Once<QMessageBox>([](QMessageBox* box) { box->reject(); });
        EXPECT_EQ(ShowMessageBox(QStringLiteral("t"), QString(), flags), expected);
        EXPECT_TRUE(*handled);
    }
}

TEST(MessageBoxTest, textAndCaptionAsGivenWithLanguageLineBreaks) {
    QString text, title;
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    // The carriage return is the line break of language texts and arrives as "\n"; the tags stay
    // in the text as written.
    ShowMessageBox(QStringLiteral("First line\rsecond <b>line</b>"), QStringLiteral("Vexa caption"), MB_OK);
    ASSERT_TRUE(*handled);
    EXPECT_EQ(text, QStringLiteral("First line\nsecond <b>line</b>"));
    EXPECT_EQ(title, QStringLiteral("Vexa caption"));
}

TEST(MessageBoxTest, minimisedOwnerIsRestoredListedAsModalOwnerAndHasTheBoxCentred) {
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Editor"));
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    owner.showMinimized();
    ASSERT_TRUE(SpinUntil([&] { return owner.isMinimized(); }));
    const int before = ModalOwners().Count();
    QWidget child(&owner); // a control inside the window: the window owns the box

    bool restored = false, listed = false;
    int listedCount = 0;
    QPoint boxCentre, ownerCentre;
    QWidget* parent = nullptr;
    // The list entry exists while the box is open, so the state is recorded inside the handler and
    // compared after the call.
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        restored = !owner.isMinimized();
        listed = ModalOwners().Contains(&owner);
        listedCount = ModalOwners().Count();
        parent = box->parentWidget();
        boxCentre = box->frameGeometry().center();
        ownerCentre = owner.frameGeometry().center();
        box->button(QMessageBox::Yes)->click();
    });
    const int answer = ShowMessageBoxOwned(&child, QStringLiteral("Save the changes?"),
                                           QStringLiteral("Confirm"), MB_YESNO | MB_ICONQUESTION);
    ASSERT_TRUE(*handled);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(listed);
    EXPECT_EQ(listedCount, before + 1);
    // The child was passed, but its window is the parent of the box and the entry in the list.
    EXPECT_EQ(parent, &owner);
    // The centres may differ by a pixel in each direction, since halving an odd width or height
    // rounds; the Manhattan length adds both.
    EXPECT_LE((boxCentre - ownerCentre).manhattanLength(), 2)
        << boxCentre.x() << "," << boxCentre.y() << " vs " << ownerCentre.x() << "," << ownerCentre.y();
    EXPECT_FALSE(ModalOwners().Contains(&owner));
    EXPECT_EQ(ModalOwners().Count(), before);
}

TEST(MessageBoxTest, boxWithoutOwnerBelongsToTheActiveWindowAndListsANilOwner) {
    QWidget main;
    main.setGeometry(100, 100, 500, 300);
    main.show();
    main.activateWindow();
    // The box picks its parent from the active window, so the activation has to be complete first.
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == &main; }));
    const int before = ModalOwners().Count();
    QWidget* parent = nullptr;
    int count = 0;
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        parent = box->parentWidget();
        count = ModalOwners().Count();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Done."), QString(), MB_OK | MB_ICONINFORMATION), IDOK);
    ASSERT_TRUE(*handled);
    EXPECT_EQ(parent, &main);
    // No owner was passed, yet the list grows by one for the duration of the call.
    EXPECT_EQ(count, before + 1);
    EXPECT_EQ(ModalOwners().Count(), before);
}

TEST(MessageBoxTest, callersOnOtherThreadsWaitForTheBoxOnTheUserInterfaceThread) {
    bool onUIThread = false;
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        onUIThread = QThread::currentThread() == qApp->thread();
        box->button(QMessageBox::No)->click();
    });
    // 0 stands for "no answer yet"; the ids of the buttons are not 0, so the wait below ends with
    // the answer.
    std::atomic<int> answer{0};
    std::thread worker(
        [&] { answer = ShowMessageBox(QStringLiteral("From a thread"), QString(), MB_YESNO); });
    // The box needs this thread's event loop, so the wait has to keep it running. Joining the
    // worker at once would block both: the worker waits for the box, the box for this thread.
    EXPECT_TRUE(SpinUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(onUIThread);
    EXPECT_EQ(answer.load(), IDNO);
}

TEST(MessageBoxTest, failedEventAlertsShowTheirErrorInTheStandardBox) {
    // The application object installed the display at start-up.
    TEventFailureDisplay display = SetEventFailureDisplay(nullptr);
    // The setter hands back the previous display, so swapping in null is the way to read it. It is
    // put back at once, before a check can end the test, as it is shared by the whole program.
    SetEventFailureDisplay(display);
    ASSERT_TRUE(display);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    std::atomic<bool> done{false};
    // The display gets the exception as a pointer and shows its what() text. done is set after it
    // returns, so the wait ends when the box has been closed.
    std::thread owner([&] {
        display(std::make_exception_ptr(std::runtime_error("the event wait failed")));
        done = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    owner.join();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(text, QStringLiteral("the event wait failed"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(MessageBoxTest, theQuestionSeamShowsTheProgramsMessageBoxWithLanguageButtons) {
    SetLangTexts({{10, QStringLiteral("OK")},
                  {11, QStringLiteral("Cancel")},
                  {25, QStringLiteral("Go on")},
                  {26, QStringLiteral("Stop")},
                  {1500, QStringLiteral("Do not ask again")}});
    struct TCase {
        bool show;
        bool tick;
        bool first;
        QString given; // the caller's caption; null: the call without one
    };
    for (const TCase& c : {TCase{true, true, false, {}}, TCase{false, false, true, {}}, TCase{true, false, true, {}},
                           TCase{true, false, true, QStringLiteral("Mail program")},
                           TCase{true, false, false, QStringLiteral("")}}) {
        QString checkText, yesText, noText, caption;
        bool tickedAtStart = false;
        bool okShown = true;
        bool checkTextShown = false;
        auto handled = Once<TMessageDialog>([&](TMessageDialog* dialog) {
            checkText = dialog->DontShowCB->text();
            // The whole caption is drawn beside the box, inside the form.
            const QCheckBox* check = dialog->DontShowCB;
            checkTextShown = check->width() >= check->sizeHint().width() &&
                             check->geometry().right() < dialog->width();
            tickedAtStart = dialog->DontShowCB->isChecked();
            yesText = dialog->YesBtn->text();
            noText = dialog->NoBtn->text();
            okShown = dialog->OKBtn->isVisible();
            caption = dialog->windowTitle();
            // The tick comes before the click, since the click ends the dialog and show is then
            // taken from the check box.
            dialog->DontShowCB->setChecked(c.tick);
            (c.first ? dialog->YesBtn : dialog->NoBtn)->click();
        });
        // show goes in and comes back as the opposite of the check box. With show true the box
        // starts clear; ticked by the handler, it returns false.
        bool show = c.show;
        EXPECT_EQ(c.given.isNull() ? ShowMessageDialog(QStringLiteral("Again?"), show, 1500, 25, 26)
                                   : ShowMessageDialog(c.given, QStringLiteral("Again?"), show, 1500, 25, 26),
                  c.first);
        ASSERT_TRUE(*handled);
        EXPECT_EQ(checkText, QStringLiteral("Do not ask again"));
        EXPECT_TRUE(checkTextShown);
        EXPECT_EQ(yesText, QStringLiteral("Go on"));
        EXPECT_EQ(noText, QStringLiteral("Stop"));
        EXPECT_FALSE(okShown);
        // Without a caption, or with an empty one, the title falls back to the program's display
        // name.
        EXPECT_EQ(caption, c.given.isEmpty() ? QGuiApplication::applicationDisplayName() : c.given);
        EXPECT_EQ(tickedAtStart, !c.show);
        EXPECT_EQ(show, !c.tick);
    }
    // Scripted: the button and the check box as queued; a plain answer leaves Show.
    TPromptAnswerer answers;
    // Queued answers are used in order and no dialog needs a handler. The first presses the first
    // button and ticks the box, so the result is true and show turns false; the second gives false
    // and leaves show as it was.
    answers.AnswerButton(IDOK, true);
    answers.AnswerButton(IDCANCEL);
    bool show = true;
    EXPECT_TRUE(ShowMessageDialog(QStringLiteral("q"), show, 1500, 25, 26));
    EXPECT_FALSE(show);
    EXPECT_FALSE(ShowMessageDialog(QStringLiteral("q"), show, 1500, 25, 26));
    EXPECT_FALSE(show);
    ASSERT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(answers.Calls()[0].Note, QStringLiteral("Do not ask again"));
    // The texts are shared by the whole program, so they must not outlive this test.
    ClearLangTexts();
}
