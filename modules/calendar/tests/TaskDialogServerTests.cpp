// The event editor on a server database: the read-only box protects the
// event only against other users, the users entry of the status box sets
// the event's readers and the default readers of new items, and the
// stored event keeps them.
#include "modules/calendar/TaskDialog.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Task.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/MainServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDateEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

// The editor works on Main, a database object opened here on the server database of the base
// fixture, while the tests read stored rows back through Owner. What they check has therefore
// reached the server and is not just held by the editor.
class TaskDialogServerTest : public ItemServerTest {
protected:
    // A static SetUpTestSuite hides the one of the base class, so the base version has to be
    // called by name, and first.
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this return the
        // lines below would still run and dereference Server and DatabaseName.
        if (HasFatalFailure()) return;
        SetLangTexts({{239, QStringLiteral("Public|Private|Custom")}, {3464, QStringLiteral("Choose users...")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Server->User, QStringLiteral("password=") + Server->Password});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
        TaskDialogServices() = TTaskDialogServices();
        // Boxes are answered with OK at once, so no modal window can block the run.
        TaskDialogServices().Message = [](QWidget*, const QString&, const QString&, int) { return IDOK; };
        TaskDialogServices().CheckOnline = [] { return true; };
    }
    // The dialog goes before the database it works on, and the global main database pointer is
    // cleared before Main is closed and freed. Main is still null when SetUp returned early, hence
    // the test.
    void TearDown() override {
        Dialog.reset();
        TaskDialogServices() = TTaskDialogServices();
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    // ID 0 opens a new event. The fixture owns the dialog, so deletion on close is switched off,
    // or closing would free it a second time. FormShow comes last because the fields set before it
    // are its input.
    TTaskDialog* Open(qint64 ID) {
        Dialog = std::make_unique<TTaskDialog>(nullptr);
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        Dialog->FidTask = ID;
        Dialog->FRepeatEnabled = true;
        Dialog->FormShow();
        return Dialog.get();
    }
    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TTaskDialog> Dialog;
};

TEST_F(TaskDialogServerTest, theReadOnlyBoxLocksNothingForTheUserOnAServer) {
    Open(0);
    Dialog->ReadOnlyCB->setChecked(true);
    EXPECT_TRUE(Dialog->DateDTP->isEnabled());
    EXPECT_TRUE(Dialog->PriorityCB->isEnabled());
    EXPECT_FALSE(Dialog->TitleEd->RichViewEdit()->isReadOnly());
    Dialog->TitleEd->SetText(QStringLiteral("Locked for others"));
    // Sets the modified flag as typing would, whatever state SetText leaves it in.
    Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
    Dialog->OKBtnClick(Dialog->OKBtn);
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    // The ticked box reaches the row as a WriteAccess of 0, although the editor itself stayed
    // unlocked.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select WriteAccess from TaskEditView where idTask=:P0"),
                                      Dialog->FTask->idItem()),
              0);
}

TEST_F(TaskDialogServerTest, theUsersEntrySetsTheReadersOfTheEventAndOfNewItems) {
    quint64 read = 0, write = 0;
    Main->GetNewItemAccess(read, write);
    // read is overwritten further down, so the default readers are copied now to be put back at
    // the end.
    const quint64 readBefore = read;
    qint64 offered = 0;
    int asked = 0;
    // Plays the user picker: it notes the mask it was offered, ticks the own and the second user,
    // and returns true to confirm.
    TaskDialogServices().SelectUsers = [&](QWidget*, qint64& Mask) {
        ++asked;
        offered = Mask;
        Mask = qint64(Main->UserMask()) | SecondMask;
        return true;
    };
    Open(0);
    QComboBox* box = Dialog->StatusCB;
    const int users = box->findText(QStringLiteral("Choose users..."));
    ASSERT_GE(users, 2) << "the users entry is offered on a server";
    const qint64 before = qint64(Dialog->FTask->Access());
    box->setCurrentIndex(users);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it.
    emit box->activated(users);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, before);
    const quint64 chosen = Main->UserMask() | SecondMask;
    EXPECT_EQ(Dialog->FTask->Access(), chosen);
    Main->GetNewItemAccess(read, write);
    EXPECT_EQ(read, chosen);
    // The entry is a command, not a state: the box must not rest on it, but it stays in the list
    // for the next use.
    EXPECT_NE(box->itemText(box->currentIndex()), QStringLiteral("Choose users..."));
    EXPECT_NE(box->findText(QStringLiteral("Choose users...")), -1);
    Dialog->TitleEd->SetText(QStringLiteral("Shared"));
    Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
    Dialog->OKBtnClick(Dialog->OKBtn);
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(quint64(Owner->ReadFieldAsInt64(QStringLiteral("select ReadAccess from TaskEditView where idTask=:P0"),
                                              Dialog->FTask->idItem())),
              chosen);
    Main->SetNewItemAccess(readBefore, write);
}

} // namespace
} // namespace vexatest
