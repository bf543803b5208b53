// System-wide hot keys on an X server (Xvfb): a key already grabbed by a
// second X client is reported once, the modules decide which hot keys are
// grabbed, an XTest press reaches the new-item command, and the zoom-reset
// key works while the main window is active.
#include "ui/shell/MainForm.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/GlobalHotKeys.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailWindowShellFake.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

// Xlib last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vexashelltest {
namespace {

constexpr TShortCut HotKeysCtrlAlt = scCtrl | scAlt;

bool HotKeysSpinUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class HotKeysXcbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display = x11 ? x11->display() : nullptr;
        ASSERT_NE(Display, nullptr);
        ResetShellStateForTesting();
        SetLangTexts({{2604, QStringLiteral("Taken: %s")}});
        SavedShortCuts = ShortCutSettings();
        TShortCutSettings shortCuts;
        // Ctrl+Alt+ 1 … 8 for the hot keys 100 … 107, Ctrl+Alt+T for the to-do.
        for (int n = 100; n <= 107; ++n)
            shortCuts.Values.insert(QString::number(n), QString::number(HotKeysCtrlAlt | (0x31 + n - 100)));
        shortCuts.Values.insert(QStringLiteral("102"), QString::number(HotKeysCtrlAlt | 0x54));
        SetShortCutSettings(shortCuts);
        Settings::Options::RegHKErrorMessage = true;
        for (auto& enabled : ModuleEnabled) enabled = true;
        TItemEditor editor;
        editor.Edit = [this](TEditRequest& Request) { Opened << Request.ItemType; };
        RegisterItemEditor(itToDo, editor);
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        ASSERT_TRUE(Form->FHotKeys && Form->FHotKeys->Available());
    }
    void TearDown() override {
        Form.reset();
        if (Other) {
            XCloseDisplay(Other);
            Other = nullptr;
        }
        if (Display) {
            for (KeySym sym : {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_t, XK_0}) Key(sym, false);
            XFlush(Display);
        }
        ClearItemEditors();
        SetShortCutSettings(SavedShortCuts);
        Settings::Options::RegHKErrorMessage.Reset();
        for (auto& enabled : ModuleEnabled) enabled = true;
        ClearLangTexts();
        ResetShellStateForTesting();
    }
    void Key(KeySym Sym, bool Down) {
        XTestFakeKeyEvent(Display, XKeysymToKeycode(Display, Sym), Down ? True : False, CurrentTime);
    }
    void Press(std::initializer_list<KeySym> Modifiers, KeySym Sym) {
        for (KeySym m : Modifiers) Key(m, true);
        Key(Sym, true);
        Key(Sym, false);
        for (KeySym m : Modifiers) Key(m, false);
        XFlush(Display);
    }
    // A second X client takes Ctrl+Alt+T on the root window for itself.
    void OtherClientGrabsCtrlAltT() {
        Other = XOpenDisplay(nullptr);
        ASSERT_NE(Other, nullptr);
        XGrabKey(Other, XKeysymToKeycode(Other, XK_t), ControlMask | Mod1Mask, DefaultRootWindow(Other), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(Other, False);
    }

    ::Display* Display = nullptr;
    ::Display* Other = nullptr;
    TShortCutSettings SavedShortCuts;
    QList<int> Opened;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(HotKeysXcbTest, aKeyTakenByAnotherProgramIsNamedOnceUntilTheBoxIsTicked) {
    OtherClientGrabsCtrlAltT();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK, true); // "do not show again" ticked
    Form->UpdateShortCuts();
    ASSERT_EQ(answers.Calls().size(), 1);
    const QString named = QKeySequence(QStringLiteral("Ctrl+Alt+T")).toString(QKeySequence::NativeText);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Taken: ") + named);
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(102));
    EXPECT_TRUE(Form->FHotKeys->IsRegistered(103)) << "the others are grabbed";
    EXPECT_FALSE(Settings::Options::RegHKErrorMessage.Get());
    Form->UpdateShortCuts();
    EXPECT_EQ(answers.Calls().size(), 1) << "no second message";
    EXPECT_EQ(Form->FFailedHotKeys, QStringList({named}));
}

TEST_F(HotKeysXcbTest, theModulesDecideWhichHotKeysAreGrabbed) {
    // A stored value that names no key is no hot key and no message.
    TShortCutSettings shortCuts = ShortCutSettings();
    shortCuts.Values.insert(QStringLiteral("106"), QString::number(HotKeysCtrlAlt | 0x07));
    SetShortCutSettings(shortCuts);
    TPromptAnswerer answers;
    ModuleEnabled[miMail] = false;
    ModuleEnabled[miTrash] = false;
    Form->UpdateShortCuts();
    EXPECT_TRUE(Form->FHotKeys->IsRegistered(100));
    EXPECT_TRUE(Form->FHotKeys->IsRegistered(104));
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(105)) << "no new message without mail";
    EXPECT_TRUE(Form->FHotKeys->IsRegistered(107)) << "the sticky notes do not depend on the trash";
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(106));
    EXPECT_TRUE(answers.Calls().isEmpty());
    ModuleEnabled[miTrash] = true;
    ModuleEnabled[miNotes] = false;
    Form->UpdateShortCuts();
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(107)) << "no sticky notes without the notes module";
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(103));
    // A database close keeps only the show-or-hide key.
    Form->UnregisterHotKeys(101);
    EXPECT_TRUE(Form->FHotKeys->IsRegistered(100));
    EXPECT_FALSE(Form->FHotKeys->IsRegistered(104));
}

TEST_F(HotKeysXcbTest, aPressOfTheToDoHotKeyOpensANewToDo) {
    Form->UpdateShortCuts();
    ASSERT_TRUE(Form->FHotKeys->IsRegistered(102));
    Press({XK_Control_L, XK_Alt_L}, XK_t);
    EXPECT_TRUE(HotKeysSpinUntil([this] { return !Opened.isEmpty(); }));
    EXPECT_EQ(Opened, QList<int>({int(itToDo)}));
    // Once released, the key is the other programs' again.
    Form->UnregisterHotKeys(101);
    Opened.clear();
    Press({XK_Control_L, XK_Alt_L}, XK_t);
    // The server has handled the presses once this client's round trip
    // returns, and whatever it sent the program has arrived once the
    // program's own round trip returns; then the program's queue is run.
    XSync(Display, False);
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) XSync(x11->display(), False);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(HotKeysXcbTest, theZoomResetKeyWorksWhileTheWindowIsActive) {
    QStringList resets;
    vexatest::TMailWindowShellFake mailWindow;
    mailWindow.OnMailZoomReset = [&resets](TSyncForm*) { resets << QStringLiteral("mail"); };
    FakeModule module(Form.get());
    Form->FActiveForm = &module;
    Form->FViewMode = vmMail;
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->windowHandle()->requestActivate();
    ASSERT_TRUE(HotKeysSpinUntil([this] { return QGuiApplication::focusWindow() == Form->windowHandle(); }));
    Press({XK_Control_L, XK_Shift_L}, XK_0);
    EXPECT_TRUE(HotKeysSpinUntil([&resets] { return !resets.isEmpty(); }));
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
    EXPECT_EQ(resets, QStringList({"mail"}));
}

} // namespace
} // namespace vexashelltest
