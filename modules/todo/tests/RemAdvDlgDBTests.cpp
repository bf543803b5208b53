// The reminder options dialog on offscreen widgets over real reminders: what
// it shows, what OK writes, the enabling of its controls, the mail account
// question, the defaults of new reminders and the texts too long to store.
#include "testing/DialogAnswerer.h"
#include "modules/todo/RemAdvDlg.h"

#include "core/items/Reminder.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/todo/ToDoCompletion.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "testing/MailAccountsShellFake.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests drive the dialog's widgets directly and then read back the reminder and the stored
// defaults. Open ties a new dialog to a reminder owned by the test and to the fixture's database,
// both through plain pointers, so the reminder has to stay alive while the dialog is in use. File
// questions, prompts and mail account queries are answered by fakes, which must be primed before
// the click that triggers them. Pressing OK also writes the reminder defaults, which are shared
// settings, so they are reset before and after each test.
class RemAdvDlgTest : public vexatest::ItemDBTest {
protected:
    // The mail accounts as the module asks them.
    vexatest::TMailAccountsShellFake MailAccountsShell;
    void SetUp() override {
        ItemDBTest::SetUp();
        // The expected strings in the tests are these texts. An ampersand marks a shortcut and
        // does not reach the list entries: "&No sound" is expected as "No sound".
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {83, QStringLiteral("Information")},
                      {880, QStringLiteral("Reminder options")},
                      {882, QStringLiteral("&No sound")},
                      {883, QStringLiteral("&Default sound")},
                      {921, QStringLiteral("Own text")},
                      {6515, QStringLiteral("No account")},
                      {8805, QStringLiteral("Sound too long")},
                      {8806, QStringLiteral("Program too long")}});
        ResetDefaults();
    }
    void TearDown() override {
        // The dialog holds a plain pointer to the database, so it goes before the base class takes
        // the database down.
        Dialog.reset();
        ResetDefaults();
        ClearLangTexts();
        ItemDBTest::TearDown();
    }
    // Clears the three defaults that OK can write. Without this, a sound or address chosen in one
    // test would show up in the next test's dialog.
    static void ResetDefaults() {
        Settings::DefReminder::SoundType.Reset();
        Settings::DefReminder::SoundFile.Reset();
        Settings::DefReminder::Email.Reset();
    }
    TRemAdvDialog& Open(TReminder& r) {
        // Replacing the pointer destroys the previous dialog, so a reference returned by an
        // earlier Open is dead after this call.
        Dialog = std::make_unique<TRemAdvDialog>();
        // The constructor receives neither the reminder nor the database, so both are set before
        // show(), after which the tests expect filled controls.
        Dialog->FReminder = &r;
        Dialog->FDB = DB.get();
        Dialog->show();
        return *Dialog;
    }
    // The next open question answers Name (empty: cancelled).
    void ChooseFile(const QString& Name) {
        if (Name.isEmpty())
            Files.AnswerCancel();
        else
            Files.AnswerFile(Name);
    }
    TDialogAnswerer Files;
    std::unique_ptr<TRemAdvDialog> Dialog;
};

TEST_F(RemAdvDlgTest, theReminderShowsInTheControls) {
    struct Case {
        const char* Name;
        // Type and list position differ: type 0 (no sound) is entry 1, type 1 (default sound) is
        // entry 0, and type 2 (own file) is entry 2.
        int SoundType;
        QString SoundFile, DefaultFile;
        int MessageType;
        QString Email, DefaultEmail;
        // The list has two fixed entries. A third appears for the reminder's own file or, failing
        // that, for the default file. Type 2 gets its third entry even when both file names are
        // empty, as the last row shows.
        int Count, Index;
        bool Message, Mail;
        QString ShownText, ShownEmail;
    };
    const QString own = QStringLiteral("Own words");
    const Case cases[] = {
        {"own file", 2, QStringLiteral("/snd/bell.wav"), QStringLiteral("/snd/other.wav"), 2, QString(), QString(), 3, 2,
         true, false, own, QString()},
        {"no sound", 0, QString(), QString(), 1, QStringLiteral("me@example.org"), QStringLiteral("d@example.org"), 2,
         1, true, true, QString(), QStringLiteral("me@example.org")},
        {"default sound, a default file", 1, QString(), QStringLiteral("/snd/other.wav"), 0, QString(),
         QStringLiteral("d@example.org"), 3, 0, false, false, QString(), QStringLiteral("d@example.org")},
        {"own file missing", 2, QString(), QString(), 1, QString(), QString(), 3, 2, true, false, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both defaults are written for each row, empty ones included, so that no value carries
        // over from the row before.
        Settings::DefReminder::SoundFile.Set(c.DefaultFile);
        Settings::DefReminder::Email.Set(c.DefaultEmail);
        TReminder r(nullptr);
        r.SetSoundType(qint8(c.SoundType));
        r.SetSoundFile(c.SoundFile);
        r.SetMessageType(qint8(c.MessageType));
        // Each row stores the same text, yet it is expected in the edit for message type 2 alone.
        // Types 0 and 1 show an empty edit with the placeholder.
        r.SetMessageText(own);
        r.SetEmail(c.Email);
        r.SetRunProgram(QStringLiteral("/bin/tool"));
        // The setters above may mark the reminder as modified. Clearing the flag here makes the
        // last check of the round speak for the dialog alone.
        r.SetModified(false);
        TRemAdvDialog& d = Open(r);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Reminder options"));
        EXPECT_EQ(d.SoundFileEd->count(), c.Count);
        EXPECT_EQ(d.SoundFileEd->currentIndex(), c.Index);
        EXPECT_EQ(d.SoundFileEd->itemText(0), QStringLiteral("Default sound"));
        EXPECT_EQ(d.SoundFileEd->itemText(1), QStringLiteral("No sound"));
        if (c.Count == 3) {
            EXPECT_EQ(d.SoundFileEd->itemText(2), c.SoundType == 2 ? c.SoundFile : c.DefaultFile);
        }
        EXPECT_EQ(d.MessageCB->isChecked(), c.Message);
        EXPECT_EQ(d.MessageTextEd->text(), c.ShownText);
        EXPECT_EQ(d.MessageTextEd->placeholderText(), QStringLiteral("Own text"));
        // The box follows the reminder's own address. A default address fills the edit but leaves
        // the box unchecked, as in the third row.
        EXPECT_EQ(d.EMailCB->isChecked(), c.Mail);
        EXPECT_EQ(d.EmailEd->text(), c.ShownEmail);
        EXPECT_TRUE(d.RunProgramCB->isChecked());
        EXPECT_EQ(d.RunProgrEd->text(), QStringLiteral("/bin/tool"));
        EXPECT_FALSE(r.Modified()) << "showing changes nothing";
    }
}

TEST_F(RemAdvDlgTest, okWritesTheMessageTypeFromTheBoxAndTheText) {
    struct Case {
        bool Checked;
        QString Text;
        // A checked box gives 2 with a text and 1 without one; an unchecked box gives 0 whatever
        // the text.
        int Type;
    };
    const Case cases[] = {{true, QStringLiteral("Call back"), 2}, {true, QString(), 1},
                          {false, QStringLiteral("Kept"), 0}};
    for (const Case& c : cases) {
        TReminder r(nullptr);
        r.SetRunProgram(QStringLiteral("/bin/tool")); // one option stays on
        TRemAdvDialog& d = Open(r);
        d.MessageCB->setChecked(c.Checked);
        d.MessageTextEd->setText(c.Text);
        // setChecked() does not emit clicked(), so the button state is refreshed by hand before OK
        // is pressed.
        d.UpdateBtn();
        d.OKBtn->click();
        EXPECT_EQ(d.ModalResult(), mrOk);
        EXPECT_EQ(r.MessageType(), c.Type) << c.Text.toStdString();
        EXPECT_EQ(r.MessageText(), c.Text) << "the typed text is kept in every case";
        EXPECT_EQ(r.RunProgram(), QStringLiteral("/bin/tool"));
    }
}

TEST_F(RemAdvDlgTest, theBoxesEnableTheirControlsAndOKNeedsOneOptionAndAPlainAddress) {
    struct Case {
        bool Message, Mail, Run;
        QString Email;
        bool OK;
    };
    // OK needs at least one checked box. A checked mail box also needs a plain address:
    // "me@example" lacks the dot and "me @example.org" has a blank, which refuses OK even with the
    // message box on. With the mail box off the address is not judged, as the last row shows.
    const Case cases[] = {
        {false, false, false, QString(), false},
        {true, false, false, QString(), true},
        {false, false, true, QString(), true},
        {false, true, false, QStringLiteral("me@example"), false},
        {false, true, false, QStringLiteral("me@example.org"), true},
        {true, true, false, QStringLiteral("me @example.org"), false},
        {false, false, true, QStringLiteral("not checked, not checked"), true},
    };
    // An existing account keeps the mail box from raising the question about a missing one.
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(1); };
    TReminder r(nullptr);
    // One dialog serves the whole table, so each row starts from the state the previous row left.
    TRemAdvDialog& d = Open(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Email.toStdString());
        // Between the fourth and fifth rows no box changes, so there the edited address alone has
        // to switch OK on.
        d.EmailEd->setText(c.Email);
        for (auto [box, on] : {std::pair{d.MessageCB, c.Message}, {d.EMailCB, c.Mail}, {d.RunProgramCB, c.Run}})
            if (box->isChecked() != on) box->click();
        EXPECT_EQ(d.OKBtn->isEnabled(), c.OK);
        EXPECT_EQ(d.SoundFileEd->isEnabled(), c.Message);
        EXPECT_EQ(d.SoundBrowseBtn->isEnabled(), c.Message);
        EXPECT_EQ(d.MessageTextEd->isEnabled(), c.Message);
        EXPECT_EQ(d.EmailEd->isEnabled(), c.Mail);
        EXPECT_EQ(d.RunProgrEd->isEnabled(), c.Run);
        EXPECT_EQ(d.RunBrowseBtn->isEnabled(), c.Run);
    }
}

TEST_F(RemAdvDlgTest, theMailOptionWithoutAccountOffersTheWizard) {
    struct Case {
        const char* Name;
        // This is the account id the fake returns, where 0 stands for no account. In the second
        // row it starts at 0, the wizard sets it to 1 and the box stays checked. In the third it
        // remains 0 and the box goes off again.
        int Accounts;
        int Answer; // 0: no question expected
        bool WizardAdds;
        bool Checked;
        int Wizards;
    };
    const Case cases[] = {{"an account exists", 1, 0, false, true, 0},
                          {"yes, one added", 0, IDYES, true, true, 1},
                          {"yes, none added", 0, IDYES, false, false, 1},
                          {"no", 0, IDNO, true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int accounts = c.Accounts;
        int wizards = 0;
        // Captured by reference, so a query made after the wizard sees the account it added. The
        // callbacks refer to locals of this round, which is why each round installs both anew.
        MailAccountsShell.DefaultAccount = [&](TDB&) { return qint64(accounts); };
        MailAccountsShell.OnAddMailAccount = [&] {
            ++wizards;
            if (c.WizardAdds) accounts = 1;
        };
        // A new answerer for each row makes the calls counted below belong to that row.
        TPromptAnswerer answers;
        if (c.Answer) answers.AnswerButton(c.Answer);
        TReminder r(nullptr);
        TRemAdvDialog& d = Open(r);
        d.EMailCB->click();
        EXPECT_EQ(d.EMailCB->isChecked(), c.Checked);
        EXPECT_EQ(wizards, c.Wizards);
        const auto calls = answers.Calls();
        // Must stop the test on a mismatch, because the first call is read right after.
        ASSERT_EQ(calls.size(), c.Answer ? 1 : 0);
        if (c.Answer) {
            EXPECT_EQ(calls[0].Text, QStringLiteral("No account"));
            EXPECT_EQ(calls[0].Caption, QStringLiteral("Information"));
        }
        EXPECT_EQ(d.EmailEd->isEnabled(), c.Checked);
    }
}

TEST_F(RemAdvDlgTest, aChosenSoundAndAddressBecomeTheDefaultsOfNewReminders) {
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(1); };
    // The answer is queued first, since the file question opens inside the click on the browse
    // button.
    ChooseFile(QStringLiteral("/snd/chime.mp3"));
    {
        TReminder r(nullptr);
        TRemAdvDialog& d = Open(r);
        d.SoundBrowseBtn->click();
        EXPECT_EQ(d.SoundFileEd->currentIndex(), 2);
        EXPECT_EQ(d.SoundFileEd->currentText(), QStringLiteral("/snd/chime.mp3"));
        d.EMailCB->click();
        d.EmailEd->setText(QStringLiteral("me@example.org"));
        d.OKBtn->click();
        EXPECT_EQ(r.SoundType(), 2);
        EXPECT_EQ(r.SoundFile(), QStringLiteral("/snd/chime.mp3"));
        EXPECT_EQ(r.Email(), QStringLiteral("me@example.org"));
        EXPECT_TRUE(r.Modified());
    }
    // The first reminder is gone by now, so what the new one starts with can come from the stored
    // defaults alone.
    TReminderList list(nullptr);
    TReminder* fresh = list.AddNew();
    EXPECT_EQ(fresh->SoundType(), 2);
    EXPECT_EQ(fresh->SoundFile(), QStringLiteral("/snd/chime.mp3"));

    // Unchecking the mail option keeps the default address; a second file
    // replaces the third entry.
    ChooseFile(QStringLiteral("/snd/gong.wav"));
    TRemAdvDialog& d = Open(*fresh);
    EXPECT_EQ(d.EmailEd->text(), QStringLiteral("me@example.org")) << "the default address";
    d.SoundBrowseBtn->click();
    EXPECT_EQ(d.SoundFileEd->count(), 3);
    EXPECT_EQ(d.SoundFileEd->itemText(2), QStringLiteral("/snd/gong.wav"));
    // Entry 1 is "No sound", so OK stores type 0 both in the reminder and as the default, while
    // the file name stays.
    d.SoundFileEd->setCurrentIndex(1);
    d.OKBtn->click();
    EXPECT_EQ(fresh->SoundType(), 0);
    EXPECT_EQ(fresh->SoundFile(), QStringLiteral("/snd/gong.wav")) << "the file is kept with any sound type";
    EXPECT_EQ(Settings::DefReminder::SoundType.Get(), 0);
    EXPECT_EQ(Settings::DefReminder::Email.Get(), QStringLiteral("me@example.org"));

    // A cancelled file dialog changes nothing.
    ChooseFile(QString());
    TReminder other(nullptr);
    TRemAdvDialog& e = Open(other);
    // The count is compared with itself because the default file kept from the steps above may
    // already fill a third entry.
    const int count = e.SoundFileEd->count();
    e.SoundBrowseBtn->click();
    EXPECT_EQ(e.SoundFileEd->count(), count);
}

TEST_F(RemAdvDlgTest, textsLongerThanTheirColumnsRefuseOKWithAReason) {
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(1); };
    struct Case {
        int SoundLength, ProgramLength;
        bool Mail; // adds a TAB and the 14 characters of the address
        bool OK;
        QString Hint;
    };
    // The sound may have 100 characters and the program 200. The address shares the program's
    // room: 185 + 1 + 14 = 200 still fits, while 186 + 1 + 14 = 201 does not.
    const Case cases[] = {
        {100, 200, false, true, QString()},
        {101, 10, false, false, QStringLiteral("Sound too long")},
        {10, 185, true, true, QString()},
        {10, 186, true, false, QStringLiteral("Program too long")},
        {10, 201, false, false, QStringLiteral("Program too long")},
    };
    for (const Case& c : cases) {
        // Packs both lengths into one number for the trace: 101 and 10 give 101010.
        SCOPED_TRACE(c.SoundLength * 1000 + c.ProgramLength);
        TReminder r(nullptr);
        r.SetSoundType(2);
        r.SetSoundFile(QString(c.SoundLength, u's'));
        r.SetRunProgram(QString(c.ProgramLength, u'p'));
        if (c.Mail) r.SetEmail(QStringLiteral("me@example.org"));
        r.SetModified(false);
        TRemAdvDialog& d = Open(r);
        EXPECT_EQ(d.OKBtn->isEnabled(), c.OK);
        EXPECT_EQ(d.LengthHintLab->isHidden(), c.Hint.isEmpty());
        EXPECT_EQ(d.LengthHintLab->text(), c.Hint);
        // click() does nothing on a disabled button, so a refused dialog keeps mrNone and the
        // reminder is not written.
        d.OKBtn->click();
        EXPECT_EQ(d.ModalResult(), c.OK ? mrOk : mrNone);
        if (!c.OK) {
            EXPECT_FALSE(r.Modified()) << "a refused reminder is left alone";
        }
    }
}

TEST_F(RemAdvDlgTest, cancelLeavesTheReminderUnchanged) {
    InstallToDoHooks();
    ASSERT_TRUE(bool(ToDoHooks().EditReminderOptions));
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(1); };
    TReminder r(nullptr);
    r.SetMessageText(QStringLiteral("before"));
    r.SetModified(false);
    // The handler is set up before the hook is called, because that call returns only once the
    // dialog has been closed.
    auto handled = vexauitest::Once<TRemAdvDialog>([this](TRemAdvDialog* d) {
        EXPECT_EQ(d->FDB, DB.get());
        d->MessageTextEd->setText(QStringLiteral("after"));
        d->MessageCB->click();
        d->EMailCB->click();
        d->EmailEd->setText(QStringLiteral("me@example.org"));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ToDoHooks().EditReminderOptions(nullptr, r, DB.get()));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(r.MessageText(), QStringLiteral("before"));
    // A new reminder has type 1, so its message box opens checked and the click above unchecked
    // it. Type 1 here shows that this change was dropped.
    EXPECT_EQ(r.MessageType(), 1);
    EXPECT_TRUE(r.Email().isEmpty());
    EXPECT_FALSE(r.Modified());
    EXPECT_TRUE(Settings::DefReminder::Email.Get().isEmpty()) << "no default from a cancelled dialog";
    // The hooks are shared by the whole process, so they are emptied again for the tests that
    // follow.
    ToDoHooks() = TToDoHooks();
}

} // namespace
