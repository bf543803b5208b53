// The mail pages of the options dialog over a program database: the
// quick actions that stay distinct, the mark-read and draft-saving pairs,
// sending at once, the never-translate list, the notification sound and
// its settings button, and resetting the spam filter.

#include "admin/options/MailPages.h"
#include "admin/options/OptionsDlg.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "mail/transfer/SpamFilter.h"
#include "testing/ProgramShellFake.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"
#include "testing/DialogAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPainter>
#include <QSpinBox>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

// The options dialog is shown over a fresh database with reset settings, as the mail pages read
// their controls from those settings. Tests set a value, call Show, work the controls and press OK
// to see what is stored. Choose and Actions change and read the quick action lists.
class MailPagesTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        OptionsPageHooks() = TOptionsPageHooks();
        // The %s in text 1737 is replaced by the file's path, which the sound test checks.
        SetLangTexts({{899, QStringLiteral("(none)")},
                      {1548, QStringLiteral("Forget everything?")},
                      {1737, QStringLiteral("The file %s was not found.")},
                      {80, QStringLiteral("Error")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    // The dialog goes first and the database last, with the mail engine stopped and the global
    // pointer cleared in between, so that pointer does not refer to a destroyed database.
    void TearDown() override {
        Dialog.reset();
        StopMailEngine();
        SetMainDatabase(nullptr);
        Program.reset();
        NotificationSettingsURL() = {};
        // A test's hand-off may hold a reference to one of its local variables, so it must not
        // stay installed after the test.
        SetDesktopHandOff({});
        OptionsPageHooks() = TOptionsPageHooks();
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }
    // Builds a new dialog from the current settings and drops the one before, together with the
    // control pointers taken from it.
    TOptionsDialog& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        return *Dialog;
    }
    template <class T> T* C(const char* Name) { return Dialog->Control<T>(QString::fromLatin1(Name)); }
    // The three quick action values as the setting writes them.
    QString Actions() {
        QString code;
        // One digit per list in list order: "213" means the first list shows action 2, the second
        // 1 and the third 3.
        for (const char* name : {"MailAction1CB", "MailAction2CB", "MailAction3CB"})
            code += QString::number(C<QComboBox>(name)->currentData().toInt());
        return code;
    }
    // Selects by the action's value and not by row. findData gives -1 for a value that is not in
    // the list, which would clear the selection.
    void Choose(const char* List, int Value) {
        auto* combo = C<QComboBox>(List);
        combo->setCurrentIndex(combo->findData(Value));
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TOptionsDialog> Dialog;
};

TEST_F(MailPagesTest, theThreeQuickActionsStayDistinct) {
    struct TCase {
        const char* Start;
        const char* List;
        int Value;
        const char* Expected;
    };
    // In the first case list 1 takes 2, which list 2 shows, so list 2 gets the old 1 and "123"
    // becomes "213". In the second, list 3 takes 1 and list 1 gets 3. The value 0 is exempt from
    // the exchange.
    const TCase cases[] = {
        {"123", "MailAction1CB", 2, "213"}, // the first list's old action moves to the second
        {"123", "MailAction3CB", 1, "321"},
        {"300", "MailAction1CB", 0, "000"}, // none may stand in several lists
        {"100", "MailAction2CB", 0, "100"},
        {"123", "MailAction2CB", 6, "163"}, // no list shows the new one: nothing moves
    };
    for (const TCase& c : cases) {
        // Stored before Show, which fills the lists from it.
        Settings::Mail::QAActions = QString::fromLatin1(c.Start);
        Show();
        Choose(c.List, c.Value);
        EXPECT_EQ(Actions(), QString::fromLatin1(c.Expected)) << c.Start << " " << c.List << " " << c.Value;
        // Each list's Tag follows its selection, so a second change swaps right.
        for (const char* name : {"MailAction1CB", "MailAction2CB", "MailAction3CB"})
            EXPECT_EQ(TagOf(C<QComboBox>(name)), C<QComboBox>(name)->currentIndex()) << name;
        // No list shows 5 yet, so the first choice just replaces a value; the second has to swap.
        // From "213" this gives "513" and then "153", with a single 5 left.
        Choose("MailAction1CB", 5);
        Choose("MailAction2CB", 5);
        EXPECT_EQ(Actions().count(u'5'), 1) << c.Start;
        EXPECT_TRUE(Dialog->OKBtnClick());
        EXPECT_EQ(Settings::Mail::QAActions.Get(), Actions());
    }
}

TEST_F(MailPagesTest, theResetButtonPutsBackTheFirstFourActions) {
    // None of the three starting actions matches the reset ones, so every list has to change.
    Settings::Mail::QAActions = QStringLiteral("456");
    Settings::Mail::QADelArch = 2;
    Show();
    C<QPushButton>("MailQAResetBtn")->click();
    EXPECT_EQ(Actions(), QStringLiteral("123"));
    EXPECT_EQ(C<QComboBox>("MailAction4CB")->currentData().toInt(), 1);
    // The Tags were set with the selections: the next change swaps with the right list.
    Choose("MailAction2CB", 1);
    EXPECT_EQ(Actions(), QStringLiteral("213"));
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
}

TEST_F(MailPagesTest, theQuickActionListsDrawTheirIconsTintedBesideTheText) {
    // A button image list whose glyph 32 is an opaque red square.
    TImageList images(nullptr, QString(), 16, 16);
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(Qt::red);
    QImage empty(16, 16, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    // Every glyph but number 32 is transparent, so a coloured pixel shows that this very icon was
    // drawn.
    for (int i = 0; i < 60; ++i) images.Add(i == 32 ? glyph : empty);
    // The list is a local object and a plain pointer to it is registered, so the last line of the
    // test takes it out again.
    SetMainImageList(TMainImageList::ButtonsIL, &images);
    Show();
    auto* combo = C<QComboBox>("MailAction1CB");
    QAbstractItemDelegate* delegate = combo->itemDelegate();
    const QModelIndex index = combo->model()->index(combo->findData(2), 0); // value 2: icon 32
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.palette = combo->palette();
    struct TCase {
        bool Selected;
        QColor Expected;
    };
    // The icon follows the text's state: mid grey in a plain row, the highlighted text colour in a
    // selected one.
    for (const TCase& c : {TCase{false, QColor(0x80, 0x80, 0x80)},
                           TCase{true, combo->palette().color(QPalette::HighlightedText)}}) {
        option.state = c.Selected ? QStyle::State_Selected : QStyle::State_None;
        QImage canvas(200, 20, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            delegate->paint(&painter, option, index);
        }
        // Two pixels in, one lower than centred; the glyph's red becomes the list colour.
        EXPECT_EQ(canvas.pixelColor(2 + 8, 2 + 1 + 8).rgb(), c.Expected.rgb()) << c.Selected;
        // The icon starts at x = 2, so column 1 still shows the row's background.
        EXPECT_EQ(canvas.pixelColor(1, 10).rgb(),
                  (c.Selected ? combo->palette().color(QPalette::Highlight) : combo->palette().color(QPalette::Base))
                      .rgb());
    }
    EXPECT_EQ(QuickActionIcon(1, true), 27);
    // Action 0 has no icon, which is reported as -1.
    EXPECT_EQ(QuickActionIcon(0, false), -1);
    SetMainImageList(TMainImageList::ButtonsIL, nullptr);
}

// One setting feeds both controls: -1 is off, 0 marks at once and a larger number is a delay in
// seconds. A change to the box sets the edit, and a change to the edit sets the box.
TEST_F(MailPagesTest, theMarkReadBoxAndItsEditFollowEachOther) {
    Settings::Mail::MarkReadAfter = 5;
    Show();
    auto* box = C<QCheckBox>("MailMarkReadCB");
    auto* spin = C<QSpinBox>("MailMarkReadUD");
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(spin->text(), QStringLiteral("5"));
    // Unchecked: an empty edit, and -1 is stored.
    box->setChecked(false);
    // Text and value are checked apart, because the edit looks empty while the spin box still
    // holds -1.
    EXPECT_TRUE(spin->text().isEmpty());
    EXPECT_EQ(spin->value(), -1);
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(Settings::Mail::MarkReadAfter, -1);
    // Checked again with the edit empty: one second.
    box->setChecked(true);
    // Checking starts again at 1; the earlier 5 is not brought back.
    EXPECT_EQ(spin->value(), 1);
    EXPECT_EQ(spin->text(), QStringLiteral("1"));
    // Position 0 marks read at once and keeps the box checked.
    spin->setValue(0);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(spin->text(), QStringLiteral("0"));
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(Settings::Mail::MarkReadAfter, 0);
    // Down to -1 by the spin unchecks the box.
    spin->setValue(-1);
    EXPECT_FALSE(box->isChecked());
}

// Here 0 means off, unlike the mark-read pair, where 0 is a valid delay and -1 is off.
TEST_F(MailPagesTest, theDraftSavingBoxAndItsEditFollowEachOther) {
    Settings::Mail::AutoSaveAfter = 0;
    Show();
    auto* box = C<QCheckBox>("MailAutosaveCB");
    auto* spin = C<QSpinBox>("MailAutosaveUD");
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(spin->text().isEmpty());
    box->click();
    // Ticking an empty pair puts in 1, since 0 would count as off.
    EXPECT_EQ(spin->value(), 1);
    spin->setValue(12);
    EXPECT_TRUE(box->isChecked());
    // Unticking drops the 12 and empties the edit; the value behind it is 0.
    box->click();
    EXPECT_EQ(spin->value(), 0);
    EXPECT_TRUE(spin->text().isEmpty());
    // A number entered while the box is off ticks it by itself.
    spin->setValue(3);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(Settings::Mail::AutoSaveAfter, 3);
}

TEST_F(MailPagesTest, sendingAtOnceUnchecksAndDisablesSendingAtExit) {
    Settings::Mail::SendImmediately = false;
    Settings::Mail::SendAllOnExit = true;
    Show();
    auto* imm = C<QCheckBox>("MailSendImmCB");
    auto* onExit = C<QCheckBox>("MailSendAllOnExitCB");
    EXPECT_TRUE(onExit->isEnabled());
    EXPECT_TRUE(onExit->isChecked());
    imm->click();
    EXPECT_FALSE(onExit->isChecked());
    EXPECT_FALSE(onExit->isEnabled());
    // Turning sending at once off frees the box again but does not bring back the tick it cleared.
    imm->click();
    EXPECT_TRUE(onExit->isEnabled());
    EXPECT_FALSE(onExit->isChecked());
    // Shown with sending at once: disabled from the start.
    Settings::Mail::SendImmediately = true;
    Show();
    EXPECT_FALSE(C<QCheckBox>("MailSendAllOnExitCB")->isEnabled());
}

TEST_F(MailPagesTest, removingTheSelectedNeverTranslatedLanguagesDisablesTheButtonUntilAnotherIsSelected) {
    // Translation has to be on before the page is shown, or the list and its button would be
    // disabled.
    UIValues::Mail::TranslationEnabled = true;
    Settings::Mail::TranslationNever = QStringLiteral("de,fr,it");
    Show();
    auto* list = C<QListWidget>("MailTransNeverLB");
    auto* remove = C<QPushButton>("MailTransNeverRemoveBtn");
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(remove->isEnabled());
    list->item(0)->setSelected(true);
    // Two rows that are not neighbours: removing the first shifts the others, and the last must
    // still be the one that goes.
    list->item(2)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    // Read before the removal, while the language to keep is still in row 1; afterwards it stands
    // in row 0.
    const QString kept = list->item(1)->data(Qt::UserRole).toString();
    remove->click();
    ASSERT_EQ(list->count(), 1);
    // The selected rows are gone and nothing is selected in their place, so the button goes off.
    EXPECT_FALSE(remove->isEnabled());
    list->item(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(Settings::Mail::TranslationNever.Get(), kept);
    // Translation off: the list and its button are off too.
    C<QCheckBox>("MailTransEnabledCB")->click();
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(C<QComboBox>("MailTransLangCB")->isEnabled());
}

TEST_F(MailPagesTest, aMissingSoundFileIsReportedAndBrowseTakesTheChosenFile) {
    Settings::Mail::PlaySound = true;
    // A path with no file behind it, so the play button leads to the message and not to a sound.
    Settings::Mail::SoundFile = QStringLiteral("/nowhere/ding.wav");
    Show();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    C<QPushButton>("MailPlayBtn")->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The file /nowhere/ding.wav was not found."));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
    TDialogAnswerer dialogs;
    dialogs.AnswerFile(QStringLiteral("/sounds/new.mp3"));
    C<QPushButton>("MailSoundBrowseBtn")->click();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::OpenFile);
    // Browsing starts from the file in the edit, even though that file is missing.
    EXPECT_EQ(dialogs.Calls[0].File.FileName, QStringLiteral("/nowhere/ding.wav"));
    EXPECT_EQ(dialogs.Calls[0].File.Filter, QStringLiteral("*.wav;*.mp3|*.wav;*.mp3"));
    EXPECT_EQ(C<QLineEdit>("MailSoundFileEd")->text(), QStringLiteral("/sounds/new.mp3"));
}

// The panel needs the notification service alone, while the button needs both the service and a
// settings address. The fake stands for the service as long as it exists, so destroying it takes
// the service away.
TEST_F(MailPagesTest, theNotificationSettingsButtonShowsOnlyWhenTheDesktopNamesThem) {
    auto notices = std::make_unique<vexatest::TDesktopNoticesShellFake>();
    struct TCase {
        bool Service;
        QString URL;
        bool Shown;
    };
    const TCase cases[] = {{false, "settings://notifications", false},
                           {true, "", false},
                           {true, "settings://notifications", true}};
    for (const TCase& c : cases) {
        if (!c.Service) notices.reset();
        else if (!notices) notices = std::make_unique<vexatest::TDesktopNoticesShellFake>();
        // The address is copied into the function, which stays installed after the loop. The last
        // case leaves both service and address in place for the click below.
        NotificationSettingsURL() = [url = c.URL] { return QUrl(url); };
        Show();
        // isHidden gives the widget's own state, whereas isVisible would also be false whenever
        // the dialog around it is not on screen.
        EXPECT_EQ(!C<QPushButton>("MailSoundBtn")->isHidden(), c.Shown) << c.URL.toStdString();
        EXPECT_EQ(!C<QWidget>("MailNotifSysPan")->isHidden(), c.Service);
    }
    QList<QUrl> opened;
    // The first function receives addresses, records them and reports success. The second, for a
    // program and its arguments, declines.
    SetDesktopHandOff({[&](const QUrl& Url) {
                           opened << Url;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    C<QPushButton>("MailSoundBtn")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("settings://notifications"))});
}

TEST_F(MailPagesTest, resettingTheSpamFilterAsksFirstAndForgetsAtOnce) {
    // With true the word is added when it is not found, so the filter has one word to forget.
    GetSpamFilter()->Words().FindWord(QStringLiteral("lottery"), true);
    ASSERT_EQ(GetSpamFilter()->Words().Count(), 1);
    Show();
    {
        // This answerer ends with the block, before the one that answers OK is created.
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        C<QPushButton>("SpamResetBtn")->click();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Forget everything?"));
        EXPECT_EQ(GetSpamFilter()->Words().Count(), 1);
    }
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    C<QPushButton>("SpamResetBtn")->click();
    // At once, before OK of the dialog, and Cancel does not bring it back.
    EXPECT_EQ(GetSpamFilter()->Words().Count(), 0);
    // Cancel discards what the dialog still holds, but the words were cleared when the prompt was
    // answered.
    Dialog->reject();
    EXPECT_EQ(GetSpamFilter()->Words().Count(), 0);
}

} // namespace
