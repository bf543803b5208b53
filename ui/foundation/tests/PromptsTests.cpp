// The password and login prompts on the offscreen platform: when OK may be
// pressed, the layout for prompts and notes, the length limits, and that
// the caller's values change only on OK.

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"
#include "ui/foundation/FileDialogs.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using vexauitest::Once;
using vexauitest::SpinUntil;

namespace {

int S(int Size) {
    return ScaleByDPI(Size);
}

// Types the text key by key, as the user would.
void Type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &release);
    }
}

TPasswordPrompt PasswordPrompt(const QString& prompt, const QString& note, bool allowEmpty, bool remember) {
    TPasswordPrompt p;
    p.Prompt = prompt;
    p.Note = note;
    p.AllowEmpty = allowEmpty;
    p.HasRemember = remember;
    return p;
}

} // namespace

TEST(PasswordDialogTest, okFollowsAllowEmptyAndTheFirstTypedCharacter) {
    TPasswordDialog allowing;
    allowing.Prepare(PasswordPrompt(QStringLiteral("Password of the key"), QString(), true, false));
    EXPECT_TRUE(allowing.OKBtn->isEnabled());

    TPasswordDialog strict;
    strict.Prepare(PasswordPrompt(QStringLiteral("Password of the key"), QString(), false, false));
    EXPECT_FALSE(strict.OKBtn->isEnabled());
    Type(strict.PasswordEd, QStringLiteral("x"));
    EXPECT_TRUE(strict.OKBtn->isEnabled());
    strict.PasswordEd->clear();
    EXPECT_FALSE(strict.OKBtn->isEnabled());
    EXPECT_EQ(strict.PasswordEd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(strict.OKBtn->isDefault());
}

TEST(PasswordDialogTest, promptOfSeveralLinesGrowsTheDialogAndTheNoteSitsTwelveBelowTheEdit) {
    TPasswordDialog one;
    one.Prepare(PasswordPrompt(QStringLiteral("One line"), QStringLiteral("A note"), false, false));
    TPasswordDialog several;
    several.Prepare(PasswordPrompt(QStringLiteral("First line\rSecond line\rThird line"),
                                   QStringLiteral("A note"), false, true));
    EXPECT_GT(several.Label2->height(), one.Label2->height());
    EXPECT_GT(several.height(), one.height());
    for (TPasswordDialog* d : {&one, &several}) {
        EXPECT_EQ(d->PasswordEd->y(), d->Label2->y() + d->Label2->height() + S(12));
        EXPECT_EQ(d->Label1->y(), d->PasswordEd->y() + S(4));
        EXPECT_EQ(d->Label3->y(), d->PasswordEd->y() + d->PasswordEd->height() + S(12));
        EXPECT_GT(d->Label3->height(), 0);
    }
    EXPECT_EQ(one.height(), one.Label3->y() + one.Label3->height() + S(40));
    EXPECT_EQ(several.height(), several.Label3->y() + several.Label3->height() + S(64));
    EXPECT_EQ(several.Label2->text(), QStringLiteral("First line\nSecond line\nThird line"));
    // Buttons and the remember box stay inside the grown dialog.
    EXPECT_LE(several.OKBtn->geometry().bottom(), several.height());
    EXPECT_GT(several.RemembCB->y(), several.Label3->y());
}

TEST(PasswordDialogTest, withoutPromptTheCompactLayout) {
    TPasswordDialog plain;
    plain.Prepare(PasswordPrompt(QString(), QString(), false, false));
    EXPECT_EQ(plain.Label1->y(), S(20));
    EXPECT_EQ(plain.PasswordEd->y(), S(16));
    EXPECT_EQ(plain.height(), S(90));
    EXPECT_FALSE(plain.RemembCB->isVisibleTo(&plain));

    TPasswordDialog remembering;
    remembering.Prepare(PasswordPrompt(QString(), QString(), false, true));
    EXPECT_EQ(remembering.height(), S(122));
    EXPECT_TRUE(remembering.RemembCB->isVisibleTo(&remembering));
}

TEST(PasswordDialogTest, passwordTakesAtMostOneHundredCharacters) {
    TPasswordDialog dialog;
    dialog.Prepare(PasswordPrompt(QStringLiteral("p"), QString(), false, false));
    Type(dialog.PasswordEd, QString(100, u'a'));
    Type(dialog.PasswordEd, QStringLiteral("bc"));
    EXPECT_EQ(dialog.PasswordEd->text(), QString(100, u'a'));
}

TEST(InputPasswordTest, valuesAreWrittenOnlyOnOK) {
    QString password = QStringLiteral("initial");
    bool remember = false;
    // Cancel after typing: nothing changes.
    QString seenCaption, seenStart;
    bool rememberShown = false;
    auto handled = Once<TPasswordDialog>([&](TPasswordDialog* d) {
        seenCaption = d->windowTitle();
        seenStart = d->PasswordEd->text();
        rememberShown = d->RemembCB->isVisible();
        d->PasswordEd->clear();
        Type(d->PasswordEd, QStringLiteral("typed"));
        d->RemembCB->setChecked(true);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(InputPassword(nullptr, QStringLiteral("Data password"), password, QStringLiteral("Open"),
                               false, QStringLiteral("note"), &remember));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(seenCaption, QStringLiteral("Open"));
    EXPECT_EQ(seenStart, QStringLiteral("initial"));
    EXPECT_TRUE(rememberShown);
    EXPECT_EQ(password, QStringLiteral("initial"));
    EXPECT_FALSE(remember);

    handled = Once<TPasswordDialog>([&](TPasswordDialog* d) {
        d->PasswordEd->clear();
        Type(d->PasswordEd, QStringLiteral("s3cret"));
        d->RemembCB->setChecked(true);
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputPassword(nullptr, QStringLiteral("Data password"), password, QString(), false, QString(),
                              &remember));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_TRUE(remember);

    // The short form: no remember box, the dialog's own caption.
    handled = Once<TPasswordDialog>([&](TPasswordDialog* d) {
        seenCaption = d->windowTitle();
        rememberShown = d->RemembCB->isVisible();
        EXPECT_FALSE(d->Label2->isVisible());
        d->reject(); // Escape or the close button
    });
    EXPECT_FALSE(InputPassword(password, QString()));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(seenCaption, GetLangStr(90));
    EXPECT_FALSE(rememberShown);
    EXPECT_EQ(password, QStringLiteral("s3cret"));
}

TEST(InputPasswordTest, threadsAskThroughTheUserInterfaceThread) {
    bool onUIThread = false;
    auto handled = Once<TPasswordDialog>([&](TPasswordDialog* d) {
        onUIThread = QThread::currentThread() == qApp->thread();
        Type(d->PasswordEd, QStringLiteral("pw"));
        d->OKBtn->click();
    });
    std::atomic<bool> done{false};
    bool result = false;
    QString password;
    std::thread worker([&] {
        result = InputPassword(QStringLiteral("Sync account"), password, QString(), false, QString());
        done = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(onUIThread);
    EXPECT_TRUE(result);
    EXPECT_EQ(password, QStringLiteral("pw"));
}

TEST(LoginDialogTest, okNeedsBothValuesAndTheLimitsAreFortyAndOneHundred) {
    TLoginDialog dialog;
    TLoginPrompt prompt;
    prompt.HasRemember = true;
    dialog.Prepare(prompt);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    EXPECT_FALSE(dialog.RemembCB->isChecked()); // no saved password
    Type(dialog.LoginEd, QStringLiteral("anna"));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    Type(dialog.PasswordEd, QStringLiteral("p"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.LoginEd->clear();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());

    Type(dialog.LoginEd, QString(45, u'l'));
    EXPECT_EQ(dialog.LoginEd->text(), QString(40, u'l'));
    dialog.PasswordEd->clear();
    const QString pasted = QString(100, u'p');
    Type(dialog.PasswordEd, pasted + QStringLiteral("xyz"));
    EXPECT_EQ(dialog.PasswordEd->text(), pasted); // a long service password fits whole
    EXPECT_EQ(dialog.PasswordEd->echoMode(), QLineEdit::Password);

    TLoginDialog saved;
    prompt.Login = QStringLiteral("bob");
    prompt.Password = QStringLiteral("kept");
    saved.Prepare(prompt);
    EXPECT_TRUE(saved.RemembCB->isChecked());
    EXPECT_TRUE(saved.OKBtn->isEnabled());
}

TEST(InputLoginTest, valuesAreWrittenOnlyOnOKAndCaptionsAreShown) {
    QString login = QStringLiteral("bob"), password;
    bool remember = true;
    QString caption, group;
    bool rememberShown = false, rememberChecked = true;
    auto handled = Once<TLoginDialog>([&](TLoginDialog* d) {
        caption = d->windowTitle();
        group = d->GroupBox1->title();
        rememberShown = d->RemembCB->isVisible();
        rememberChecked = d->RemembCB->isChecked();
        Type(d->PasswordEd, QStringLiteral("typed"));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(
        InputLogin(QStringLiteral("Server login"), QStringLiteral("Account"), login, password, remember));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(caption, QStringLiteral("Server login"));
    EXPECT_EQ(group, QStringLiteral("Account"));
    EXPECT_TRUE(rememberShown);
    EXPECT_FALSE(rememberChecked);
    EXPECT_EQ(login, QStringLiteral("bob"));
    EXPECT_EQ(password, QString());
    EXPECT_TRUE(remember);

    handled = Once<TLoginDialog>([&](TLoginDialog* d) {
        d->LoginEd->clear();
        Type(d->LoginEd, QStringLiteral("anna"));
        Type(d->PasswordEd, QStringLiteral("pw"));
        d->RemembCB->setChecked(false);
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputLogin(QStringLiteral("c"), QStringLiteral("g"), login, password, remember));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(login, QStringLiteral("anna"));
    EXPECT_EQ(password, QStringLiteral("pw"));
    EXPECT_FALSE(remember);

    handled = Once<TLoginDialog>([&](TLoginDialog* d) {
        rememberShown = d->RemembCB->isVisible();
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputLogin(QStringLiteral("c"), QStringLiteral("g"), login, password));
    ASSERT_TRUE(*handled);
    EXPECT_FALSE(rememberShown);
    EXPECT_EQ(login, QStringLiteral("anna"));
}

TEST(BrowseForFolderTest, chosenFolderGetsATrailingSlashAndCancelKeepsTheOldOne) {
    vexatest::TempFolder temp;
    ASSERT_TRUE(QDir().mkpath(temp.File("chosen")));
    QWidget owner;
    owner.show();
    QString start;
    bool listed = false;
    auto handled = Once<QFileDialog>([&](QFileDialog* d) {
        start = QDir(d->directory()).absolutePath();
        listed = ModalOwners().Contains(&owner);
        // Into the folder and OK with nothing selected: the folder shown is
        // chosen (a selection would race the dialog's background listing).
        d->setDirectory(temp.File("chosen"));
        static_cast<QDialog*>(d)->accept(); // through the public slot
    });
    QString folder = temp.Path();
    EXPECT_TRUE(BrowseForFolder(&owner, QStringLiteral("Backup folder"), folder));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(start, QDir(temp.Path()).absolutePath());
    EXPECT_TRUE(listed);
    EXPECT_EQ(folder, temp.File("chosen") + u'/');

    const QString root = temp.File("chosen");
    handled = Once<QFileDialog>([&](QFileDialog* d) {
        start = QDir(d->directory()).absolutePath();
        d->reject();
    });
    EXPECT_FALSE(BrowseForFolder(&owner, QStringLiteral("Backup folder"), folder, 0, &root));
    ASSERT_TRUE(*handled);
    EXPECT_EQ(start, QDir(root).absolutePath());
    EXPECT_EQ(folder, temp.File("chosen") + u'/');
    EXPECT_FALSE(ModalOwners().Contains(&owner));
}
