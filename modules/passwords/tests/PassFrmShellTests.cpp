// The passwords window as the main window makes it: registered for view 6,
// created on first switch, its toolbar in the main toolbar and its entries
// filled by the refresh after the window is shown; on a database without a
// data password its notice and the offer of the File menu's command.
#include "modules/passwords/PassFrm.h"

#include "core/db/ColumnCrypto.h"
#include "core/items/PassEntry.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/AdminShellFake.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <optional>
#include <gtest/gtest.h>

namespace {

class PassFrmShellTest : public vexashelltest::ShellDBTest {
protected:
    void TearDown() override {
        ModuleRefresh::StopRefreshThreads();
        for (int i = 0; i < ViewCount; ++i) RegisterModuleForm(i, nullptr);
        ShellDBTest::TearDown();
        TPasswordsForm::PassUndoStack.reset();
    }

    static bool WaitFor(const std::function<bool()>& Condition, int Ms = 20000) {
        QDeadlineTimer deadline(Ms);
        while (!Condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return Condition();
    }
    // Lets queued work run for a moment (a question that should not come).
    static void Settle() { WaitFor([] { return false; }, 300); }
    TPasswordsForm* Module() const { return dynamic_cast<TPasswordsForm*>(Form->FForms[vmPasswords]); }
    // The module shown in the main window, its first refresh arrived.
    TPasswordsForm* OpenModule(int Entries) {
        InstallPasswordsModule();
        vexashelltest::EnsureShellControls(*Form);
        if (!Form->Connected() && !Open(vmPasswords)) return nullptr;
        Form->show();
        Form->activateWindow();
        if (!QTest::qWaitForWindowActive(Form.get())) return nullptr;
        Form->ChangeViewMode(vmPasswords, false);
        if (!WaitFor([&] {
                return Module() && Module()->GetEntryCount() == Entries && (Entries == 0 || !TPasswordsForm::EntriesChanged);
            }))
            return nullptr;
        return Module();
    }
    // A new entry through the quick-add row: title typed, Enter.
    static void QuickAdd(TPasswordsForm& Module, const QString& Title) {
        Module.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Module.window()));
        const int column = Module.FAddNewModel->Card ? 0 : Module.FAddNewModel->ColumnOfField(801);
        ASSERT_TRUE(Module.EditAddNewColumn(column));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, Title);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A new entry through its editor window, stored with OK.
    static void AddInEditor(const QString& Title) {
        auto* d = new TPassEditDialog;
        d->FormShow();
        d->show();
        d->SetCellValue(d->FTitleRow, Title);
        d->OKBtn->click();
    }
    qint64 StoredEntries() { return Form->FDB->ReadFieldAsInt64(QStringLiteral("select count(*) from PASSENTRIES")); }
    void UseDataPasswordTexts() {
        SetLangTexts({{80, QStringLiteral("Error")}, {82, QStringLiteral("Confirm")}, {244, QStringLiteral("Items: %d")},
                      {6834, QStringLiteral("stored unenciphered")}, {6835, QStringLiteral("Set a data password?")}});
        Options.emplace();
        Options->OnEditDataPassword = [this](QString& Password, int&, bool FromAction) {
            EXPECT_TRUE(FromAction);
            ++PasswordDialogs;
            Password = QStringLiteral("secret");
            return true;
        };
    }
    int PasswordDialogs = 0;
    std::optional<vexatest::TOptionsShellFake> Options;
};

TEST_F(PassFrmShellTest, theMainWindowOpensThePasswordsModule) {
    {
        std::unique_ptr<TDB> db = Connect(QStringLiteral("SYSDBA"));
        TPassEntryList list(*db);
        list.AddNew()->SetFieldByID(801, QStringLiteral("Through the shell"));
        list.Get(0)->Store(false);
    }
    InstallPasswordsModule();
    vexashelltest::EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmPasswords));
    Form->show();
    Form->ChangeViewMode(vmPasswords, false);
    auto* module = dynamic_cast<TPasswordsForm*>(Form->FForms[vmPasswords]);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Form->FActiveForm, module);
    // The module's top panel sits in the main toolbar.
    auto* toolbar = Form->findChild<QToolBar*>(QStringLiteral("TBXToolbar2"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isAncestorOf(module->TopPan));
    QDeadlineTimer deadline(20000);
    while (module->GetEntryCount() != 1 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    ASSERT_EQ(module->GetEntryCount(), 1);
    ASSERT_NE(module->FPassView->Entries().Count(), 0);
    EXPECT_EQ(module->FPassView->Entries().Get(0)->GetFieldByID(801), QStringLiteral("Through the shell"));
}

TEST_F(PassFrmShellTest, withoutADataPasswordTheNoticeShowsAndTheFirstEntryOffersTheCommandOnce) {
    UseDataPasswordTexts();
    TPasswordsForm* module = OpenModule(0);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->property("StatusText").toString().contains(QStringLiteral("stored unenciphered")));
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    QuickAdd(*module, QStringLiteral("First"));
    ASSERT_TRUE(WaitFor([&] { return StoredEntries() == 1 && !answers.Calls().empty(); }));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("Set a data password?"));
    EXPECT_EQ(answers.Calls().at(0).Flags & MB_YESNO, MB_YESNO);
    // Declined: nothing is enciphered, the notice stays, no second offer.
    EXPECT_EQ(PasswordDialogs, 0);
    EXPECT_TRUE(Form->FDB->Password().isEmpty());
    AddInEditor(QStringLiteral("Second"));
    ASSERT_TRUE(WaitFor([&] { return StoredEntries() == 2; }));
    Settle();
    EXPECT_EQ(answers.Calls().size(), 1);
    ASSERT_TRUE(WaitFor([&] { return Module() && Module()->GetEntryCount() == 2; }));
    EXPECT_TRUE(Module()->property("StatusText").toString().contains(QStringLiteral("stored unenciphered")));
}

TEST_F(PassFrmShellTest, theFirstEntryOfTheEditorOffersTheCommandAndYesRunsIt) {
    UseDataPasswordTexts();
    ASSERT_NE(OpenModule(0), nullptr);
    // The File menu's command is recorded here; what it does is the main
    // window's own (and the next test's starting point).
    QAction* command = Form->CommandAction(QStringLiteral("FilePassword"));
    ASSERT_NE(command, nullptr);
    QObject::disconnect(command, &QAction::triggered, nullptr, nullptr);
    int triggered = 0;
    QObject::connect(command, &QAction::triggered, command, [&] { ++triggered; });
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    AddInEditor(QStringLiteral("First"));
    ASSERT_TRUE(WaitFor([&] { return triggered == 1; }));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("Set a data password?"));
    EXPECT_EQ(StoredEntries(), 1);
    // Asked once: the next entry asks nothing.
    ASSERT_TRUE(WaitFor([&] { return Module() && Module()->GetEntryCount() == 1; }));
    QuickAdd(*Module(), QStringLiteral("Second"));
    ASSERT_TRUE(WaitFor([&] { return StoredEntries() == 2; }));
    Settle();
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(triggered, 1);
}

TEST_F(PassFrmShellTest, withADataPasswordNeitherTheNoticeNorTheOffer) {
    UseDataPasswordTexts();
    // The password set through the File menu's command before the window shows.
    InstallPasswordsModule();
    vexashelltest::EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmPasswords));
    Form->FilePasswordExecute();
    ASSERT_EQ(Form->FDB->Password(), DataPasswordBytes(QStringLiteral("secret")));
    TPasswordsForm* module = OpenModule(0);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->property("StatusText").toString().contains(QStringLiteral("stored unenciphered")));
    TPromptAnswerer answers;
    QuickAdd(*module, QStringLiteral("First"));
    ASSERT_TRUE(WaitFor([&] { return StoredEntries() == 1; }));
    Settle();
    EXPECT_TRUE(answers.Calls().empty());
    EXPECT_EQ(PasswordDialogs, 1);
}

} // namespace

