// The generator dialog: the settings it shows and keeps, the class-box rule,
// OK and Cancel of the modal dialog and the stand-alone tool.
#include "modules/passwords/PassGenDlg.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

using vexapasstest::ResetPassGenSettings;
using vexapasstest::WhenShown;

// Settings and captions are shared by the whole process, and closing a dialog can save into the
// settings. Resetting both before and after each test keeps, say, a saved length of 42 from
// reaching the next one.
class PassGenDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPassGenSettings();
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {41, QStringLiteral("Close")},
                      {6820, QStringLiteral("Password generator")}});
    }
    void TearDown() override {
        ResetPassGenSettings();
        ClearLangTexts();
    }
};

// An empty text gives false, so a dialog that generated nothing cannot pass as "only capitals".
bool OnlyOf(const QString& text, const QString& chars) {
    for (QChar c : text)
        if (!chars.contains(c)) return false;
    return !text.isEmpty();
}

TEST_F(PassGenDlgTest, theControlsTakeTheSettingsAndNoClassMeansAllFour) {
    using namespace Settings;
    // Expected follows the order of the boxes array below: capitals, small letters, digits,
    // specials.
    struct TCase {
        bool Upper, Lower, Numbers, Special;
        bool Expected[4];
    };
    const TCase cases[] = {
        {true, false, true, false, {true, false, true, false}},
        {false, false, false, false, {true, true, true, true}},
    };
    for (const TCase& c : cases) {
        PassGen::Upper = c.Upper;
        PassGen::Lower = c.Lower;
        PassGen::Numbers = c.Numbers;
        PassGen::Special = c.Special;
        PassGen::Length = 17;
        Passwords::Exclude = true;
        Passwords::Excluded = QStringLiteral("AB");
        TPassGenDlg dialog(nullptr);
        // The dialog is not shown in this test, so loading and generating are called by hand, in
        // that order: Generate works from what the controls hold.
        dialog.LoadSettings();
        dialog.Generate();
        const QCheckBox* boxes[] = {dialog.UpperCB, dialog.LowerCB, dialog.NumberCB, dialog.SpecialCB};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(boxes[i]->isChecked(), c.Expected[i]) << i;
        EXPECT_EQ(dialog.CountUD->value(), 17);
        // The test sets no special characters of its own, so the field has to come up with the
        // default set.
        EXPECT_EQ(dialog.SpecChEd->text(), Passwords::DefaultSpecChars());
        EXPECT_TRUE(dialog.ExcludeCB->isChecked());
        EXPECT_EQ(dialog.ExcludeEd->text(), QStringLiteral("AB"));
        EXPECT_EQ(dialog.PassEd->text().size(), 17);
        // Both rows end with capitals ticked, so A would be in the pool if the exclusion of "AB"
        // were ignored.
        EXPECT_FALSE(dialog.PassEd->text().contains(QLatin1Char('A')));
    }
}

TEST_F(PassGenDlgTest, unTickingTheLastClassTicksItAgainAndKeepsThePassword) {
    using namespace Settings;
    PassGen::Upper = true;
    PassGen::Lower = false;
    PassGen::Numbers = false;
    PassGen::Special = false;
    TPassGenDlg dialog(nullptr);
    dialog.LoadSettings();
    dialog.Generate();
    // Kept for comparison: a newly generated text of random capitals would almost surely differ
    // from this one.
    const QString shown = dialog.PassEd->text();
    ASSERT_TRUE(OnlyOf(shown, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
    // Capitals are the sole ticked class, so this click would leave none. The box must come back
    // ticked, and the unchanged password shows that neither the unticking nor the re-ticking
    // generated.
    dialog.UpperCB->click();
    EXPECT_TRUE(dialog.UpperCB->isChecked());
    EXPECT_EQ(dialog.PassEd->text(), shown);
    // The next real click is a click again: with digits ticked, unticking
    // the capitals generates digits only.
    dialog.NumberCB->click();
    dialog.UpperCB->click();
    EXPECT_FALSE(dialog.UpperCB->isChecked());
    EXPECT_TRUE(OnlyOf(dialog.PassEd->text(), QStringLiteral("0123456789")));
    // Every other control generates too.
    dialog.CountUD->setValue(33);
    EXPECT_EQ(dialog.PassEd->text().size(), 33);
    // Digits are the one class left, so excluding 0 to 8 leaves a pool of just "9". With the
    // length still at 33, the result is fully predictable: 33 nines.
    dialog.ExcludeEd->setText(QStringLiteral("012345678"));
    dialog.ExcludeCB->setChecked(true);
    EXPECT_EQ(dialog.PassEd->text(), QString(33, QLatin1Char('9')));
}

TEST_F(PassGenDlgTest, okTakesThePasswordAndSavesCancelSavesNothing) {
    using namespace Settings;
    // SavedLength is what the setting holds afterwards: 10 stays after Cancel, 25 is stored after
    // OK.
    struct TCase {
        bool OK;
        int SavedLength;
    };
    for (const TCase& c : {TCase{false, 10}, TCase{true, 25}}) {
        PassGen::Length = 10;
        QString seen;
        // This has to be arranged before ShowPassGenDialog, which does not return until the modal
        // dialog is closed. The handler works the controls while it is open and ends it with a
        // click.
        WhenShown<TPassGenDlg>([&](TPassGenDlg& dialog) {
            EXPECT_TRUE(dialog.OKBtn->isVisibleTo(&dialog));
            dialog.CountUD->setValue(25);
            // Digits start ticked, so this click turns them off. The saved setting must therefore
            // be false after OK and still true after Cancel.
            dialog.NumberCB->click();
            seen = dialog.PassEd->text();
            (c.OK ? dialog.OKBtn : dialog.CancelBtn)->click();
        });
        const QString result = ShowPassGenDialog(nullptr, false);
        EXPECT_EQ(seen.size(), 25);
        // Cancel gives back an empty string, even though a password was on show.
        EXPECT_EQ(result, c.OK ? seen : QString());
        EXPECT_EQ(PassGen::Length.Get(), c.SavedLength) << c.OK;
        EXPECT_EQ(PassGen::Numbers.Get(), !c.OK) << c.OK;
        // The OK row saves a length of 25 and no digits, so the defaults are put back after each
        // row.
        ResetPassGenSettings();
    }
}

TEST_F(PassGenDlgTest, theStandAloneToolSavesWhenClosedAndFreesItself) {
    using namespace Settings;
    // Registers the generator with the shell; the lookup on the next line finds nothing to use
    // unless this ran first.
    InstallPasswordGenerator();
    IPasswordGeneratorShell* generator = ShellInterface<IPasswordGeneratorShell>();
    ASSERT_NE(generator, nullptr);
    generator->ShowPasswordGenerator();
    // The shell call hands back no dialog, so the visible one is searched for among the top-level
    // windows.
    TPassGenDlg* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TPassGenDlg*>(w); d && d->isVisible()) found = d;
    ASSERT_NE(found, nullptr);
    // A QPointer turns null when its object is destroyed, which lets the last check see that the
    // tool freed itself.
    QPointer<TPassGenDlg> tool(found);
    EXPECT_TRUE(tool->NotModal());
    EXPECT_FALSE(tool->isModal());
    EXPECT_FALSE(tool->OKBtn->isVisibleTo(tool));
    EXPECT_EQ(tool->CancelBtn->text(), QStringLiteral("Close"));
    EXPECT_EQ(tool->PassEd->text().size(), 10);
    tool->CountUD->setValue(42);
    tool->SpecialCB->click();
    EXPECT_EQ(PassGen::Length.Get(), 10) << "nothing is saved before closing";
    tool->CancelBtn->click();
    EXPECT_EQ(PassGen::Length.Get(), 42);
    EXPECT_FALSE(PassGen::Special.Get());
    // Deferred deletion waits for an event loop, and none runs here, so the pending delete is
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull());
}

} // namespace
