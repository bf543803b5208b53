/*
 * Drives the AI menu item, the config and welcome windows, the saving of the connector package and
 * the status bar toggle directly, and checks their placement, texts and effects. The fixture loads
 * the English texts and sends opened links into a list; afterwards it undoes both and clears the
 * menu item's static openers, so that no test leaks into the next. Clicks are mostly plain calls
 * of the handlers, and expected sizes go through ScaleByDPI just as the windows' own do. The
 * toggle tests bring a small status bar whose layout asks AIToggleReserve for room each time the
 * button wants a new layout.
 */
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/windows/AIConfigFrm.h"
#include "ai/host/windows/AIToggleButton.h"
#include "ai/host/windows/AIWelcomeFrm.h"
#include "ai/host/windows/AIWindowOps.h"

#include "core/settings/Languages.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include "testing/TestSupport.h"
#include "ui/foundation/WindowUtils.h"
#include "testing/DialogAnswerer.h"
#include "core/utils/UserPrompts.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <memory>

namespace {

std::string WinS(const QString& Q) {
    return Q.toStdString();
}

// The English texts of the program, loaded for the windows' captions.
class AIWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        // Replaces the desktop for the test: links are recorded and reported as opened, programs
        // are reported as started, and nothing leaves the process.
        TDesktopHandOff H;
        H.OpenUrl = [this](const QUrl& U) {
            Opened << U.toString();
            return true;
        };
        H.StartProgram = [](const QString&, const QStringList&) { return true; };
        SetDesktopHandOff(H);
    }
    void TearDown() override {
        ClearLanguages();
        SetDesktopHandOff({});
        // The openers are static and the tests fill them with lambdas over their own local
        // counters, which are gone by now.
        TAIWizardMenuItem::ShowAISettings = nullptr;
        TAIWizardMenuItem::ShowAIWizard = nullptr;
    }
    QStringList Opened;
};

// Every visible button and label of a window carries a text.
void ExpectCaptions(QWidget* W) {
    EXPECT_FALSE(W->windowTitle().isEmpty()) << WinS(W->objectName());
    // isVisibleTo asks whether a control would show if W were shown, so this works on windows that
    // were never shown and passes over controls hidden on purpose.
    for (QAbstractButton* B : W->findChildren<QAbstractButton*>())
        if (B->isVisibleTo(W)) {
            EXPECT_FALSE(B->text().isEmpty()) << WinS(B->objectName());
        }
    for (QLabel* L : W->findChildren<QLabel*>())
        if (L->isVisibleTo(W)) {
            EXPECT_FALSE(L->text().isEmpty()) << WinS(L->objectName());
        }
}

// Gives the object names in menu order, so a single list comparison covers position, missing items
// and duplicates.
QStringList ToolsOrder(QMenu* Tools) {
    QStringList Names;
    for (QAction* A : Tools->actions())
        Names << A->objectName();
    return Names;
}

} // namespace

TEST_F(AIWindowsTest, wizardItemGoesBeforeASeparatorAndOptionsOrAtTheEnd) {
    for (bool WithOptions : {true, false}) {
        QWidget Main;
        auto* Tools = new QMenu(&Main);
        // The code under test gets only the main window, so the menu must be its child and carry
        // this object name.
        Tools->setObjectName(QStringLiteral("ToolsMI"));
        Tools->addAction(QStringLiteral("x"))->setObjectName(QStringLiteral("ToolsLangMI"));
        if (WithOptions)
            Tools->addAction(QStringLiteral("o"))->setObjectName(QStringLiteral("ToolsOptionsMI"));
        ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, false, false}, &Main);
        // The item and its separator go in as a pair in front of the options item: ToolsLangMI,
        // AIWizardMI, AIMenuSeparatorMI, ToolsOptionsMI. Without the options item the same pair
        // ends the menu.
        QStringList Want{QStringLiteral("ToolsLangMI"), QStringLiteral("AIWizardMI"),
                         QStringLiteral("AIMenuSeparatorMI")};
        if (WithOptions) Want << QStringLiteral("ToolsOptionsMI");
        EXPECT_EQ(ToolsOrder(Tools), Want);
        // A second refresh places nothing new.
        ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, false, false}, &Main);
        EXPECT_EQ(ToolsOrder(Tools), Want);
    }
}

TEST_F(AIWindowsTest, wizardItemStaysDisabledUntilItsWindowCanBeOpened) {
    QWidget Main;
    auto* Tools = new QMenu(&Main);
    Tools->setObjectName(QStringLiteral("ToolsMI"));
    ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, true, false}, &Main);
    QAction* Item = FindAIWizardMenuItem(&Main);
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(WinS(Item->text()), "AI Assistant...");
    // The state asks for an enabled item, but with no opener set a click would lead nowhere, so
    // the item must stay unclickable.
    EXPECT_FALSE(CanClickAIWizardMenuItem(&Main));
    int Settings = 0, Wizard = 0;
    TAIWizardMenuItem::ShowAISettings = [&] { ++Settings; };
    // The state is applied again after the opener is set, as a refresh of the menu would do. The
    // third value selects the settings opener when true and the wizard opener when false.
    ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, true, false}, &Main);
    EXPECT_TRUE(CanClickAIWizardMenuItem(&Main));
    ClickAIWizardMenuItem(&Main);
    EXPECT_EQ(Settings, 1);
    // The wizard face has no opener yet.
    ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, false, false}, &Main);
    EXPECT_FALSE(Item->isEnabled());
    TAIWizardMenuItem::ShowAIWizard = [&] { ++Wizard; };
    // With the second value false the item is disabled, and a click must do nothing although the
    // wizard's opener is now set.
    ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), false, false, false}, &Main);
    ClickAIWizardMenuItem(&Main);
    EXPECT_EQ(Wizard, 0);
    ApplyAIWizardMenuState({QStringLiteral("AI Assistant..."), true, false, false}, &Main);
    ClickAIWizardMenuItem(&Main);
    EXPECT_EQ(Wizard, 1);
    // Still one: the clicks on the wizard face never reached the settings opener.
    EXPECT_EQ(Settings, 1);
}

TEST_F(AIWindowsTest, pathWrappingBreaksLongWordsAfterSeparatorsOrAtTheLimit) {
    // Ten pixels a character make the limit of 120 exactly twelve characters, independent of any
    // font. "short words stay" is 160 wide and still gets no break, since only single words that
    // are too long are cut. "/home/user/" has 11 characters and ".codex/" would make 18, so the
    // break comes between them. "C:\Users\me\" has exactly 12 and stays whole: the limit itself
    // still fits. A piece without a separator, like the 14 letters b, is cut after 12.
    const auto Width = [](const QString& S) { return int(S.size()) * 10; };
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"short words stay", "short words stay"},
        {"/home/user/.codex/config.toml", "/home/user/\n.codex/\nconfig.toml"},
        {"abcdefghijklmnop", "abcdefghijkl\nmnop"},
        {"see /aa/bbbbbbbbbbbbbb/c here", "see /aa/\nbbbbbbbbbbbb\nbb/c here"},
        {"C:\\Users\\me\\x.toml", "C:\\Users\\me\\\nx.toml"},
        {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(WinS(WrapPathForWidth(QString::fromUtf8(C.In), 120, Width)), C.Out) << C.In;
    QLabel L;
    // An empty label counts as no lines at all, not as one empty line.
    EXPECT_EQ(LabelLineCount(&L), 0);
    L.setText(QStringLiteral("x"));
    EXPECT_EQ(LabelLineCount(&L), 1);
}

TEST_F(AIWindowsTest, copiedHintMovesOnePixelForOddSequenceNumbers) {
    QWidget W;
    W.setGeometry(100, 100, 50, 20);
    // Sequence numbers 2 and 3 stand for two copies in a row: the same height, 24 scaled pixels
    // above the widget's top edge, but never the same point.
    const QPoint Even = CopiedHintPoint(&W, 2), Odd = CopiedHintPoint(&W, 3);
    EXPECT_EQ(Odd.x(), Even.x() + 1);
    EXPECT_EQ(Even.y(), W.mapToGlobal(QPoint(0, 0)).y() - ScaleByDPI(24));
}

TEST_F(AIWindowsTest, configWindowWithoutCopyButtonStillWipesItsMemo) {
    QStringList Seen;
    QPlainTextEdit* Memo = nullptr;
    {
        // An empty path hides the path label and the final false hides the copy button, which
        // gives the window its shortest form.
        auto F = std::make_unique<TAIConfigForm>(nullptr, QStringLiteral("Intro"), QString(),
                                                 QStringLiteral("VEXA_AI_PASSWORD = 'secret'"), false);
        ExpectCaptions(F.get());
        EXPECT_FALSE(F->CopyBtn->isVisibleTo(F.get()));
        EXPECT_FALSE(F->PathLabel->isVisibleTo(F.get()));
        // The memo follows the intro directly when there is no path.
        EXPECT_EQ(F->ConfigMemo->y(), F->IntroLabel->y() + F->IntroLabel->height() + ScaleByDPI(8));
        EXPECT_EQ(F->height(), F->CloseBtn->y() + ScaleByDPI(34));
        Memo = F->ConfigMemo;
        // Connected only after construction, so the first recorded text is already the wipe and
        // not the filling of the memo. Seen lives outside the block because the wipe happens while
        // the form is being destroyed, with the memo still alive.
        QObject::connect(Memo, &QPlainTextEdit::textChanged, [&Seen, Memo] { Seen << Memo->toPlainText(); });
    }
    ASSERT_GE(Seen.size(), 2);
    // The memo's text has 27 characters (16 for the name, 3 for " = ", 8 for the quoted word), so
    // it is first overwritten with as many zeros and only then emptied. A plain clear would leave
    // a single empty entry in Seen.
    EXPECT_EQ(WinS(Seen[0]), std::string(27, '0'));
    EXPECT_TRUE(Seen.back().isEmpty());
}

TEST_F(AIWindowsTest, configWindowWithPathShowsItBetweenIntroAndMemo) {
    TAIConfigForm F(nullptr, QStringLiteral("Intro"), QStringLiteral("/home/u/.codex/config.toml"),
                    QStringLiteral("x"), true);
    ExpectCaptions(&F);
    EXPECT_TRUE(F.CopyBtn->isVisibleTo(&F));
    EXPECT_TRUE(F.PathLabel->isVisibleTo(&F));
    // The same 8 pixel gap as in the window without a path, now measured from the path label
    // instead of the intro.
    EXPECT_EQ(F.ConfigMemo->y(), F.PathLabel->y() + F.PathLabel->height() + ScaleByDPI(8));
    EXPECT_EQ(F.CopyBtn->x() + F.CopyBtn->width() + ScaleByDPI(12), F.CloseBtn->x());
    F.CopyBtnClick();
    F.CopyBtnClick();
    // Each click counts, also when the same text is copied again.
    EXPECT_EQ(F.FCopies, 2);
}

TEST_F(AIWindowsTest, welcomeSetUpButtonGreysWhenTheMenuItemCannotBeClicked) {
    // The mark is offered here with true, yet the welcome face ignores it: the check box stays
    // hidden and FOfferMark is false.
    TAIWelcomeForm F(nullptr, awmWelcome, true);
    ExpectCaptions(&F);
    EXPECT_FALSE(F.FOfferMark);
    EXPECT_FALSE(F.DontShowCheck->isVisibleTo(&F));
    EXPECT_TRUE(F.LearnMoreLink->isVisibleTo(&F));
    EXPECT_TRUE(F.LaterLabel->isVisibleTo(&F));
    // No main window: the item cannot be clicked.
    EXPECT_FALSE(F.SetUpBtn->isEnabled());
    // Enabled by force so that the handler runs at all. It has to look at the menu item again by
    // itself, grey the button and leave the window unaccepted.
    F.SetUpBtn->setEnabled(true);
    F.SetUpBtnClick();
    EXPECT_FALSE(F.SetUpBtn->isEnabled());
    EXPECT_EQ(F.result(), int(QDialog::Rejected));
    EXPECT_TRUE(F.SetUpBtn->isDefault());
}

TEST_F(AIWindowsTest, noticeFacesShowTheirTextsAndButtons) {
    // Each row is a face, whether the mark is offered, the five parts expected to be visible and
    // the text number of the close button. Only the reinstall face heeds the offer: its two rows
    // differ just in the check box, while restart and ChatGPT show none even when it is offered.
    const struct {
        TAIWelcomeMode Mode;
        bool Offer;
        bool SetUp, Save, Check, Bullets, Steps;
        int Close;
    } Cases[] = {
        {awmRestart, true, false, false, false, false, false, 10},
        {awmChatGPT, true, false, false, false, true, false, 10},
        {awmReinstall, false, true, true, false, true, true, 7566},
        {awmReinstall, true, true, true, true, true, true, 7566},
    };
    for (const auto& C : Cases) {
        TAIWelcomeForm F(nullptr, C.Mode, C.Offer);
        ExpectCaptions(&F);
        EXPECT_EQ(F.SetUpBtn->isVisibleTo(&F), C.SetUp) << C.Mode;
        EXPECT_EQ(F.SaveBtn->isVisibleTo(&F), C.Save) << C.Mode;
        EXPECT_EQ(F.DontShowCheck->isVisibleTo(&F), C.Check) << C.Mode;
        EXPECT_EQ(F.BulletLabels[3]->isVisibleTo(&F), C.Bullets) << C.Mode;
        EXPECT_EQ(F.StepLabels[3]->isVisibleTo(&F), C.Steps) << C.Mode;
        // The control label may show on the reinstall face only; this line does not demand that it
        // shows there.
        EXPECT_FALSE(F.ControlLabel->isVisibleTo(&F) && C.Mode != awmReinstall);
        EXPECT_FALSE(F.LearnMoreLink->isVisibleTo(&F));
        EXPECT_EQ(WinS(F.CloseBtn->text()), WinS(GetLangStr(C.Close)));
        EXPECT_TRUE(F.CloseBtn->isDefault());
        // The window ends 8 scaled pixels below the close button whichever parts are hidden, so
        // hidden parts leave no gap at the bottom.
        EXPECT_EQ(F.height(), F.CloseBtn->y() + F.CloseBtn->height() + ScaleByDPI(8));
        if (C.Mode == awmReinstall) {
            F.SetUpBtnClick();
            // If no link was opened, the index is -1 and value() returns an empty string, so the
            // check fails cleanly instead of reading outside the list.
            EXPECT_EQ(Opened.value(Opened.size() - 1).left(7).toStdString(), "claude:");
            EXPECT_EQ(F.result(), int(QDialog::Rejected));
        }
        if (C.Check) {
            F.DontShowCheck->setChecked(true);
            EXPECT_TRUE(F.MarkTicked());
        }
    }
}

TEST_F(AIWindowsTest, aLongTitleWidensTheNoticeAndItsTextColumns) {
    // Built before the texts are replaced, so it keeps the width for the normal title and serves
    // as the measure.
    TAIWelcomeForm Normal(nullptr, awmRestart, false);
    TLangTexts T;
    T.insert(7494, QString(400, QLatin1Char('W')));
    T.insert(10, QStringLiteral("OK"));
    SetLangTexts(T);
    TAIWelcomeForm Wide(nullptr, awmRestart, false);
    EXPECT_GT(Wide.width(), Normal.width());
    // The text column has to take the whole gain in width, or a wide window would still wrap its
    // text at the old place.
    EXPECT_EQ(Wide.FeatureLabel->width() - Normal.FeatureLabel->width(), Wide.width() - Normal.width());
}

TEST_F(AIWindowsTest, savingThePackageCopiesLogsAndShowsTheFile) {
    vexatest::TempFolder Dir;
    const QString Package = Dir.File(QStringLiteral("vexa-mcp.mcpb"));
    {
        QFile F(Package);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("package");
    }
    QStringList Log, Shown;
    const QString Target = Dir.File(QStringLiteral("copy.mcpb"));
    TDialogAnswerer Dialogs;
    TPromptAnswerer Prompts;
    // The seams replace the package lookup, the file manager and the log, so the test picks the
    // source file and sees each effect without a window opening. The lambdas refer to locals and
    // must not outlive this test.
    TAIPackageSaveSeams S;
    S.PackagePath = [&] { return Package; };
    S.ShowInFileManager = [&](const QString& P) { Shown << P; };
    S.Log = [&](const QString& L) { Log << L; };
    Dialogs.AnswerFile(Target);
    EXPECT_TRUE(SaveConnectorPackage(QStringLiteral("AI wizard"), S));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    // The dialog proposes the package's own file name, and the default extension covers a user who
    // types a name without one.
    EXPECT_TRUE(Dialogs.Calls[0].File.FileName.endsWith(QLatin1String("vexa-mcp.mcpb")));
    EXPECT_EQ(Dialogs.Calls[0].File.DefaultExt, QStringLiteral("mcpb"));
    QFile Copy(Target);
    ASSERT_TRUE(Copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(Copy.readAll(), QByteArray("package"));
    EXPECT_EQ(WinS(Log.value(0)), WinS(QStringLiteral("AI wizard: Save Extension File saved ") + Target));
    EXPECT_EQ(Shown, QStringList{Target});
    // The package itself as the target: nothing copied, still logged and shown.
    Dialogs.AnswerFile(Package);
    EXPECT_TRUE(SaveConnectorPackage(QStringLiteral("AI wizard"), S));
    EXPECT_EQ(Shown.size(), 2);
    // A target that cannot be written.
    Dialogs.AnswerFile(Dir.File(QStringLiteral("missing/x.mcpb")));
    EXPECT_FALSE(SaveConnectorPackage(QStringLiteral("AI wizard"), S));
    // System error 2 is "no such file or directory": the folder "missing" was never created, so
    // the copy cannot even start.
    EXPECT_TRUE(Log.last().contains(QLatin1String("failed (system error 2)")));
    ASSERT_EQ(Prompts.Calls().size(), 1);
    EXPECT_EQ(Prompts.Calls().last().Caption, GetLangStr(80));
    // Cancel ends quietly; no package names its absence without asking.
    Dialogs.AnswerCancel();
    EXPECT_FALSE(SaveConnectorPackage(QStringLiteral("AI wizard"), S));
    EXPECT_EQ(Prompts.Calls().size(), 1);
    S.PackagePath = [] { return QString(); };
    EXPECT_FALSE(SaveConnectorPackage(QStringLiteral("AI wizard"), S));
    EXPECT_TRUE(Log.last().endsWith(QLatin1String("no connector package (.mcpb) next to the exe")));
    ASSERT_EQ(Prompts.Calls().size(), 2);
    EXPECT_EQ(WinS(Prompts.Calls().last().Text), WinS(GetLangStr(7468)));
    // Five saves but four dialogs: the last call stopped at the absent package before asking for a
    // target.
    EXPECT_EQ(Dialogs.Calls.size(), 4);
}

// A copy that breaks off half-way (here: the file size limit of the
// process, as a full disk would) leaves the file the user already had.
TEST_F(AIWindowsTest, aCopyThatBreaksOffKeepsTheOldTargetWhole) {
    vexatest::TempFolder Dir;
    const QString Package = Dir.Path() + QStringLiteral("/vexa-mcp.mcpb");
    const QString Target = Dir.Path() + QStringLiteral("/saved.mcpb");
    // The package of 256 KiB is far larger than the 4096 bytes allowed below, so the copy is
    // certain to break off; the target starts with "old", which must survive.
    for (const auto& [Path, Bytes] : {std::pair{Package, QByteArray(256 * 1024, 'p')}, std::pair{Target, QByteArray("old")}}) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    }
    QStringList Log;
    TDialogAnswerer Dialogs;
    Dialogs.AnswerFile(Target);
    TPromptAnswerer Prompts;
    TAIPackageSaveSeams S;
    S.PackagePath = [&] { return Package; };
    S.ShowInFileManager = [](const QString&) {};
    S.Log = [&](const QString& L) { Log << L; };
    rlimit Old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the code under test can report.
    void (*OldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    Small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    // The result is kept and checked only after limit and signal handler are back, because the
    // limit applies to every file this process writes.
    const bool Saved = SaveConnectorPackage(QStringLiteral("AI wizard"), S);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(Saved);
    EXPECT_EQ(Prompts.Calls().size(), 1);
    EXPECT_TRUE(Log.value(0).contains(QStringLiteral("failed (system error %1)").arg(EFBIG))) << WinS(Log.value(0));
    QFile Kept(Target);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), QByteArray("old"));
    // Hidden files are listed too, so a partial copy left behind under a temporary name would be
    // noticed. The list comes sorted by name, which fixes the expected order.
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("saved.mcpb"), QStringLiteral("vexa-mcp.mcpb")}));
}

namespace {
// A status bar of our own: five panels side by side, the second-last
// holding the toggle's slot.
struct TToggleBar {
    QWidget Bar;
    QList<QWidget*> Panels;
    TAIToggleButton* Button = nullptr;
    QStringList Log;
    // The panels exist before the button is created, since it fetches them through the lambda; the
    // hooks are set before the bar is shown. The lambdas hold this object's address, so it must
    // stay where it was built.
    explicit TToggleBar(int Width) {
        Bar.resize(Width, 22);
        for (int i = 0; i < 5; ++i) {
            auto* P = new QLabel(&Bar);
            P->setText(QStringLiteral("p%1").arg(i));
            Panels << P;
        }
        Button = TAIToggleButton::CreateOn(&Bar, [this] { return Panels; });
        Button->FOnLog = [this](const QString& L) { Log << L; };
        Button->FRelayout = [this] { Place(); };
        Bar.show();
    }
    // What the main window's resize handler does: the spare width goes to
    // panel 0, the reserve to the second-last panel.
    void Place() {
        const int Fixed = 4 * 40;
        // Four panels of 40 are fixed and the rest is spare. Width 600 leaves 440; with a slot of
        // 32 (unscaled) panel 0 gets 408 and panel 3 gets 72, and the five still add up to 600. A
        // reserve of 0 gives panel 3 its plain 40.
        const int Reserved = AIToggleReserve(&Bar, Bar.width() - Fixed);
        int X = 0;
        for (int i = 0; i < Panels.size(); ++i) {
            int W = i == 0 ? Bar.width() - Fixed - Reserved : 40;
            if (i == Panels.size() - 2) W += Reserved;
            Panels[i]->setGeometry(X, 0, W, Bar.height());
            X += W;
        }
    }
    // Runs several rounds, because handling one event may post another, such as a new layout, that
    // needs a turn of its own.
    void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};
} // namespace

TEST_F(AIWindowsTest, toggleTakesItsSlotInTheSecondLastPanelOnlyWhenRoomAllows) {
    TToggleBar B(600);
    B.Place();
    B.Settle();
    EXPECT_FALSE(B.Button->isVisible());
    B.Button->SetView(atvOn, {});
    B.Settle();
    ASSERT_TRUE(B.Button->isVisible());
    // The slot is the button's width of 26 plus a gap of 6, both scaled.
    EXPECT_EQ(B.Button->FSlot, ScaleByDPI(26) + ScaleByDPI(6));
    QWidget* Panel = B.Panels[3];
    EXPECT_EQ(B.Button->x(), Panel->x());
    EXPECT_EQ(B.Button->size(), QSize(ScaleByDPI(26), ScaleByDPI(16)));
    EXPECT_EQ(Panel->width(), 40 + B.Button->FSlot);
    // The button lies on the panel's left end, so the panel's text is moved right by the whole
    // slot to keep clear of it.
    EXPECT_EQ(Panel->contentsMargins().left(), B.Button->FSlot);
    EXPECT_EQ(B.Panels[2]->contentsMargins().right(), ScaleByDPI(6));
    EXPECT_TRUE(B.Log.last().startsWith(QLatin1String("AI toggle: shown in the status bar at ")));
    EXPECT_EQ(WinS(B.Button->toolTip()), WinS(GetLangStr(17555)));
    // Hidden again: no slot, the panel keeps its own size and margins.
    B.Button->SetView(atvHidden, {});
    B.Settle();
    EXPECT_FALSE(B.Button->isVisible());
    EXPECT_EQ(B.Button->FSlot, 0);
    EXPECT_EQ(Panel->width(), 40);
    EXPECT_EQ(Panel->contentsMargins().left(), 0);
    EXPECT_EQ(WinS(B.Log.last()), "AI toggle: not shown");
}

TEST_F(AIWindowsTest, aNarrowStatusBarGivesTheToggleNoSlot) {
    // 160 fixed plus less than 4 x 26 spare.
    TToggleBar B(160 + 4 * ScaleByDPI(26) - 1);
    B.Button->SetView(atvOff, {});
    B.Settle();
    EXPECT_EQ(B.Button->FSlot, 0);
    EXPECT_FALSE(B.Button->isVisible());
    // Place is not called by hand here, so a width of 40 also shows that the button asked for the
    // layout itself.
    EXPECT_EQ(B.Panels[3]->width(), 40);
}

TEST_F(AIWindowsTest, toggleClickBadgeHintAndColours) {
    TToggleBar B(600);
    int Clicks = 0;
    B.Button->FOnToggle = [&] { ++Clicks; };
    B.Button->SetView(atvOn, {atuRestart, atuReinstall});
    B.Settle();
    ASSERT_TRUE(B.Button->isVisible());
    // Two pending updates give three lines, and the first is not the text 17555 that the plain
    // "on" view shows.
    EXPECT_EQ(WinS(B.Button->toolTip()),
              WinS(GetLangStr(17558) + "\n" + GetLangStr(17559) + "\n" + GetLangStr(17686)));
    // Only the release is sent, despite the variable's name; that alone has to count as one click.
    QMouseEvent Press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(B.Button, &Press);
    EXPECT_EQ(Clicks, 1);

    // A Fill of 0 means that the view has no fill colour at all, which is why the check below asks
    // isValid() first. The mask drops the alpha byte that rgb() adds on top.
    const struct {
        TAIToggleView View;
        bool Dark;
        QRgb Fill, Outline, Text;
    } Cases[] = {
        {atvOn, false, 0x2E9E4F, 0x2E9E4F, 0xFFFFFF},     {atvOn, true, 0x258A43, 0x258A43, 0xE8E8E8},
        {atvFailed, false, 0xE68C14, 0xE68C14, 0xFFFFFF}, {atvFailed, true, 0xB8650A, 0xB8650A, 0xE8E8E8},
        {atvOff, false, 0, 0x808080, 0x808080},           {atvBusy, true, 0, 0x999999, 0x999999},
    };
    for (const auto& C : Cases) {
        const TAIToggleButton::TColours K = TAIToggleButton::ColoursOf(C.View, C.Dark);
        EXPECT_EQ(K.Fill.isValid() ? K.Fill.rgb() & 0xFFFFFF : 0u, C.Fill) << C.View;
        EXPECT_EQ(K.Outline.rgb() & 0xFFFFFF, C.Outline) << C.View;
        EXPECT_EQ(K.Text.rgb() & 0xFFFFFF, C.Text) << C.View;
    }
    // The badge is painted in the top-right corner, the fill beside the text.
    const QImage On = B.Button->grab().toImage();
    // The button paints by the current theme, so the expected colours have to follow it for the
    // test to pass under both.
    const bool Dark = IsDarkTheme();
    const QColor Badge = Dark ? QColor(0x5A, 0xA0, 0xF0) : QColor(0x15, 0x65, 0xC0);
    const int S = ScaleByDPI(7);
    // Samples the middle of the badge: with S = 7 and a width of 26 that is x = 22, y = 3, the
    // centre of the last seven columns and first seven rows.
    EXPECT_EQ(On.pixelColor(On.width() - S / 2 - 1, S / 2).rgb(), Badge.rgb());
    EXPECT_EQ(On.pixelColor(ScaleByDPI(3), On.height() / 2).rgb(),
              TAIToggleButton::ColoursOf(atvOn, Dark).Fill.rgb());
    // Off draws a strike-through; busy a dotted outline: three different pictures.
    B.Button->SetView(atvOff, {});
    const QImage Off = B.Button->grab().toImage();
    B.Button->SetView(atvBusy, {});
    const QImage Busy = B.Button->grab().toImage();
    EXPECT_NE(Off, Busy);
    EXPECT_NE(On, Off);
}

// Pictures of the toggle's five views, the welcome window and the
// reinstall notice, for looking at by eye: written when VEXA_SCREENSHOT_DIR
// names a folder (run under a virtual display); the sizes are checked always.
TEST_F(AIWindowsTest, picturesOfTheToggleAndTheWelcomeFaces) {
    const QString Dir = QString::fromLocal8Bit(qgetenv("VEXA_SCREENSHOT_DIR"));
    TToggleBar B(600);
    const struct {
        TAIToggleView View;
        TAIToggleUpdates Updates;
        const char* Name;
    } Views[] = {{atvOff, {}, "toggle_off"},
                 {atvOn, {}, "toggle_on"},
                 {atvFailed, {}, "toggle_failed"},
                 {atvBusy, {}, "toggle_busy"},
                 {atvOn, {atuRestartChatGPT}, "toggle_on_badge"}};
    for (const auto& V : Views) {
        B.Button->SetView(V.View, V.Updates);
        B.Settle();
        const QImage I = B.Button->grab().toImage();
        // A grabbed picture is measured in device pixels, hence the factor. All views share one
        // size, so the badge must not enlarge the button.
        EXPECT_EQ(I.size(), QSize(ScaleByDPI(26), ScaleByDPI(16)) * B.Button->devicePixelRatioF());
        // Enlarged four times for the eye: an unscaled 26 x 16 button becomes 104 x 64.
        if (!Dir.isEmpty())
            I.scaled(I.size() * 4).save(Dir + QLatin1Char('/') + QLatin1String(V.Name) + ".png");
    }
    for (TAIWelcomeMode M : {awmWelcome, awmReinstall}) {
        TAIWelcomeForm F(nullptr, M, true);
        // The window is shown and its events handled before the grab, so the picture has the
        // finished layout.
        F.show();
        QCoreApplication::processEvents();
        const QImage I = F.grab().toImage();
        EXPECT_EQ(I.width(), int(F.width() * F.devicePixelRatioF()));
        if (!Dir.isEmpty())
            I.save(Dir + (M == awmWelcome ? QStringLiteral("/welcome.png")
                                          : QStringLiteral("/reinstall_notice.png")));
    }
}
