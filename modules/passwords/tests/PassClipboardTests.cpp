// Secret copies and the main window's clearing countdown: the history hint
// on every secret copy, restarts, changes whose notice never came, clearing
// when the window closes, and the copy and auto-type commands' rules over
// entries of an embedded database.
#include "modules/passwords/PassClipboard.h"

#include "core/db/SQLLog.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/items/PassEntry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "modules/passwords/PassGenDlg.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString PassClipSecret = QStringLiteral("S3cr3t<&>Pa55");

class PassClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        vexapasstest::ResetPassGenSettings();
        ResetShellStateForTesting();
        SetLangTexts({{6803, QStringLiteral("Cleared")},
                      {6816, QStringLiteral("Clearing in %d s")},
                      {6829, QStringLiteral("Copied")}});
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        ClearClipboard();
    }
    void TearDown() override {
        Form.reset();
        ClearLangTexts();
        vexapasstest::ResetPassGenSettings();
        ResetShellStateForTesting();
        ClearClipboard();
    }
    QString Panel3() const { return Form->StatusPanel(3)->text(); }
    bool Counting() const { return Form->FClearCBTimer && Form->FClearCBTimer->isActive(); }
    static bool HasHint() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->data(ClipboardSecretHintFormat) == "secret";
    }
    void TickToZero() {
        for (int i = 0; i < 200 && Form->FClearCBCount > 0; ++i)
            Form->ClearCBTimerTick();
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(PassClipboardTest, aSecretCopyCarriesTheHintAndStartsTheCountdown) {
    Settings::Passwords::ClearCBSecondsAfter = 3;
    ASSERT_TRUE(CopySecretToClipboard(PassClipSecret));
    EXPECT_EQ(GetClipboardText(), PassClipSecret);
    EXPECT_TRUE(HasHint());
    EXPECT_TRUE(Counting());
    EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in 3 s"));
    // The countdown keeps a fingerprint, never the secret.
    EXPECT_EQ(Form->FClearCBPrint.size(), 32);
    EXPECT_FALSE(Form->FClearCBPrint.contains(PassClipSecret.toUtf8()));
    TickToZero();
    EXPECT_TRUE(GetClipboardText().isEmpty());
    EXPECT_EQ(Panel3(), QStringLiteral("Cleared"));
    // An ordinary copy carries no hint.
    ASSERT_TRUE(SetClipboardText(QStringLiteral("plain"), true));
    EXPECT_FALSE(HasHint());
}

TEST_F(PassClipboardTest, userNameThenPasswordRestartsTheCount) {
    Settings::Passwords::ClearCBSecondsAfter = 5;
    CopySecretToClipboard(QStringLiteral("anna"));
    Form->ClearCBTimerTick();
    Form->ClearCBTimerTick();
    EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in 3 s"));
    CopySecretToClipboard(PassClipSecret);
    QApplication::processEvents();
    EXPECT_TRUE(Counting());
    EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in 5 s"));
    TickToZero();
    EXPECT_TRUE(GetClipboardText().isEmpty());
}

TEST_F(PassClipboardTest, atZeroOnlyTheCopyItselfIsCleared) {
    Settings::Passwords::ClearCBSecondsAfter = 2;
    struct TCase {
        const char* Name;
        // What lands on the clipboard while its change notice is lost.
        std::function<void()> Change;
        QString Left;
    };
    const TCase cases[] = {
        {"nothing changed", [] {}, QString()},
        {"another text", [] { SetClipboardText(QStringLiteral("other"), true); }, QStringLiteral("other")},
        // The same text, but no longer the data this program put there.
        {"same text, not ours", [] { QGuiApplication::clipboard()->setText(PassClipSecret); }, PassClipSecret},
    };
    for (const TCase& c : cases) {
        CopySecretToClipboard(PassClipSecret);
        QApplication::processEvents();
        ASSERT_TRUE(Counting()) << c.Name;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->blockSignals(true);
        c.Change();
        clipboard->blockSignals(false);
        TickToZero();
        EXPECT_EQ(GetClipboardText(), c.Left) << c.Name;
        EXPECT_EQ(Panel3(), QStringLiteral("Cleared")) << c.Name;
        ClearClipboard();
    }
}

TEST_F(PassClipboardTest, aCopyElsewhereStopsTheCountdownAndStays) {
    Settings::Passwords::ClearCBSecondsAfter = 5;
    CopySecretToClipboard(PassClipSecret);
    QApplication::processEvents();
    ASSERT_TRUE(Counting());
    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    QApplication::processEvents();
    EXPECT_FALSE(Counting());
    EXPECT_TRUE(Panel3().isEmpty());
    EXPECT_EQ(GetClipboardText(), QStringLiteral("copied elsewhere"));
}

TEST_F(PassClipboardTest, withClearingOffTheValueStaysAndNothingCounts) {
    for (int seconds : {0, -4}) {
        Settings::Passwords::ClearCBSecondsAfter = seconds;
        CopySecretToClipboard(PassClipSecret);
        EXPECT_FALSE(Counting()) << seconds;
        EXPECT_TRUE(Panel3().isEmpty()) << seconds;
        EXPECT_EQ(GetClipboardText(), PassClipSecret) << seconds;
        EXPECT_TRUE(HasHint()) << seconds;
    }
}

TEST_F(PassClipboardTest, closingTheMainWindowClearsARunningCountdown) {
    Settings::Passwords::ClearCBSecondsAfter = 60;
    Settings::Options::MinimizeOnClose = false;
    CopySecretToClipboard(PassClipSecret);
    QApplication::processEvents();
    ASSERT_TRUE(Counting());
    Form->show();
    Form->close();
    EXPECT_TRUE(GetClipboardText().isEmpty());
    EXPECT_FALSE(Counting());
    // Data copied since is left alone at close.
    Form = std::make_unique<TMainForm>();
    CopySecretToClipboard(PassClipSecret);
    QApplication::processEvents();
    QGuiApplication::clipboard()->blockSignals(true);
    SetClipboardText(QStringLiteral("other"), true);
    QGuiApplication::clipboard()->blockSignals(false);
    Form->show();
    Form->close();
    EXPECT_EQ(GetClipboardText(), QStringLiteral("other"));
    Settings::Options::MinimizeOnClose.Reset();
}

TEST_F(PassClipboardTest, theGeneratorsCopyIsASecretWithTheCountdown) {
    Settings::Passwords::ClearCBSecondsAfter = 9;
    TPassGenDlg dialog(nullptr);
    dialog.LoadSettings();
    dialog.Generate();
    dialog.CopyBtn->click();
    EXPECT_EQ(GetClipboardText(), dialog.PassEd->text());
    EXPECT_TRUE(HasHint());
    EXPECT_TRUE(Counting());
    EXPECT_EQ(Panel3(), QStringLiteral("Copied. Clearing in 9 s"));
}

TEST_F(PassClipboardTest, aCellCopiedByDoubleClickIsASecretWithCountdownOrNotice) {
    struct TCase {
        int Seconds;
        bool Notice;
        QString Panel;
    };
    for (const TCase& c : {TCase{4, false, QStringLiteral("Copied. Clearing in 4 s")},
                           TCase{0, true, QStringLiteral("Copied")}}) {
        Settings::Passwords::ClearCBSecondsAfter = c.Seconds;
        EXPECT_EQ(CopyPassCellText(PassClipSecret), c.Notice) << c.Seconds;
        EXPECT_TRUE(HasHint()) << c.Seconds;
        EXPECT_EQ(Counting(), !c.Notice) << c.Seconds;
        EXPECT_EQ(Panel3(), c.Panel) << c.Seconds;
        if (Form->FClearCBTimer) Form->FClearCBTimer->stop();
    }
}

TEST_F(PassClipboardTest, theMaskButtonTogglesEveryPasswordRow) {
    QWidget fields;
    auto* layout = new QVBoxLayout(&fields);
    // A row holding its edit itself, a row holding it in its first panel,
    // and a row without one.
    auto* row1 = new QWidget(&fields);
    auto* edit1 = new QLineEdit(row1);
    edit1->setObjectName(QStringLiteral("PassEdit"));
    auto* row2 = new QWidget(&fields);
    auto* inner = new QWidget(row2);
    auto* edit2 = new QLineEdit(inner);
    edit2->setObjectName(QStringLiteral("PassEdit"));
    auto* row3 = new QWidget(&fields);
    auto* other = new QLineEdit(row3);
    other->setObjectName(QStringLiteral("OtherEdit"));
    for (QWidget* w : {row1, row2, row3})
        layout->addWidget(w);
    auto* button = new QToolButton(&fields);
    for (QLineEdit* e : {edit1, edit2, other})
        e->setEchoMode(QLineEdit::Password);
    PassMaskButtonClick(&fields, button);
    EXPECT_TRUE(Settings::Passwords::ShowPassword.Get());
    EXPECT_EQ(edit1->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(edit2->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(other->echoMode(), QLineEdit::Password);
    EXPECT_EQ(button->property("ImageIndex").toInt(), 38);
    PassMaskButtonClick(&fields, button);
    EXPECT_FALSE(Settings::Passwords::ShowPassword.Get());
    EXPECT_EQ(edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(button->property("ImageIndex").toInt(), 21);
}

class PassCommandsDBTest : public vexatest::SchemaTest {};

TEST_F(PassCommandsDBTest, copyAndAutoTypeNeedOneEntryWithItsValues) {
    TPassEntryList list(*DB);
    struct TCase {
        const char* Name;
        QString User, Password, URL;
        int Selected;
        bool CopyUser, CopyPassword, AutoType;
    };
    const TCase cases[] = {
        {"complete", QStringLiteral("anna"), PassClipSecret, QStringLiteral("example.org"), 1, true, true, true},
        {"no user name", {}, PassClipSecret, QStringLiteral("example.org"), 1, false, true, false},
        {"no URL", QStringLiteral("anna"), PassClipSecret, {}, 1, true, true, false},
        {"blank URL", QStringLiteral("anna"), PassClipSecret, QStringLiteral("  "), 1, true, true, false},
        {"no password", QStringLiteral("anna"), {}, QStringLiteral("example.org"), 1, true, false, false},
        {"two selected", QStringLiteral("anna"), PassClipSecret, QStringLiteral("example.org"), 2, false, false, false},
        {"none selected", QStringLiteral("anna"), PassClipSecret, QStringLiteral("example.org"), 0, false, false, false},
    };
    for (const TCase& c : cases) {
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(PassFieldUserName, c.User);
        e->SetFieldByID(PassFieldPassword, c.Password);
        e->SetFieldByID(PassFieldURL, c.URL);
        EXPECT_EQ(PassCopyEnabled(c.Selected, e, PassFieldUserName), c.CopyUser) << c.Name;
        EXPECT_EQ(PassCopyEnabled(c.Selected, e, PassFieldPassword), c.CopyPassword) << c.Name;
        EXPECT_EQ(PassAutoTypeAllowed(c.Selected, e), c.AutoType) << c.Name;
        // Offscreen there is no X11 display: the action stays disabled.
        EXPECT_FALSE(PassAutoTypeEnabled(c.Selected, e)) << c.Name;
    }
    // The quick-add row or no focused node: no entry.
    EXPECT_FALSE(PassCopyEnabled(1, nullptr, PassFieldUserName));
    EXPECT_FALSE(PassAutoTypeAllowed(1, nullptr));
    EXPECT_FALSE(AutoTypePassEntry(nullptr, nullptr));
    // Copying puts the field's value, as a secret.
    TPassEntry* e = list.Get(0);
    Settings::Passwords::ClearCBSecondsAfter = 0;
    QWidget pane;
    auto* button = new QPushButton(&pane);
    EXPECT_TRUE(CopyPassEntryField(e, PassFieldPassword, button));
    EXPECT_EQ(GetClipboardText(), PassClipSecret);
    EXPECT_EQ(GetClipboardData(ClipboardSecretHintFormat), QByteArray("secret"));
    EXPECT_TRUE(CopyPassEntryField(e, PassFieldUserName));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("anna"));
    EXPECT_FALSE(CopyPassEntryField(nullptr, PassFieldUserName));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("anna"));
    Settings::Passwords::ClearCBSecondsAfter.Reset();
    ClearClipboard();
}

TEST_F(PassCommandsDBTest, noSecretReachesALogThroughCopiesTheGeneratorOrStoring) {
    ResetSQLLogForTesting();
    ClearActionLogForTesting();
    QStringList diagnostics;
    SetDiagnosticSink([&diagnostics](const QString&, const QString& text) { diagnostics << text; });
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Vault"));
    e->SetFieldByID(PassFieldUserName, QStringLiteral("vault-user-7"));
    e->SetFieldByID(PassFieldPassword, PassClipSecret);
    list.Store(false);
    Settings::Passwords::ClearCBSecondsAfter = 0;
    CopyPassEntryField(e, PassFieldUserName);
    CopyPassEntryField(e, PassFieldPassword);
    TPassGenDlg dialog(nullptr);
    dialog.LoadSettings();
    dialog.Generate();
    dialog.CopyBtn->click();
    const QString generated = dialog.PassEd->text();
    ASSERT_FALSE(generated.isEmpty());
    SetDiagnosticSink({});
    const QStringList secrets = {PassClipSecret, generated};
    QStringList texts = {SQLLogText(), LastMainThreadParams(), ActionLogText(), diagnostics.join(u'\n')};
    if (!LogsDir.isEmpty()) {
        QDirIterator files(LogsDir, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) texts << QString::fromUtf8(file.readAll());
        }
    }
    for (const QString& text : texts)
        for (const QString& secret : secrets)
            EXPECT_FALSE(text.contains(secret));
    Settings::Passwords::ClearCBSecondsAfter.Reset();
    ClearClipboard();
}

} // namespace
