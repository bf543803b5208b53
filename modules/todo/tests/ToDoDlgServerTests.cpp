// The to-do editor on a server database: deleting a field definition asks
// every time (the definitions are shared by all users), and the users entry
// of the status box sets the to-do's readers and the default readers of new
// items.
#include "modules/todo/ToDoDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/MainServices.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

class ToDoDialogServerTest : public ItemServerTest {
protected:
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        if (HasFatalFailure()) return;
        SetLangTexts({{82, QStringLiteral("Confirm")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {614, QStringLiteral("Delete for all?")},
                      {615, QStringLiteral("Values exist. Delete?")},
                      {3464, QStringLiteral("Choose users...")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Server->User, QStringLiteral("password=") + Server->Password});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
        ToDoDialogServices() = TToDoDialogServices();
        ToDoDialogServices().Message = [this](QWidget*, const QString& Text, const QString&, int) {
            Messages << Text;
            return NextAnswer;
        };
        TaskDialogServices() = TTaskDialogServices();
    }
    void TearDown() override {
        Dialog.reset();
        ToDoDialogServices() = TToDoDialogServices();
        TaskDialogServices() = TTaskDialogServices();
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    TToDoDialog* Open(qint64 ID) {
        Dialog = std::make_unique<TToDoDialog>(nullptr);
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        Dialog->FidToDo = ID;
        Dialog->FormShow();
        return Dialog.get();
    }
    void StoreTitled(const QString& Title) {
        Dialog->TitleEd->SetText(Title);
        Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
        Dialog->FModalResult = mrOk;
        Dialog->OKBtnClick(Dialog->OKBtn);
    }
    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TToDoDialog> Dialog;
    QStringList Messages;
    int NextAnswer = IDYES;
};

TEST_F(ToDoDialogServerTest, deletingAFieldAsksEveryTimeOnAServerEvenWhenNoToDoUsesIt) {
    const QString name = QStringLiteral("Shared %1").arg(RandomBelow(1000000));
    {
        TTaskFieldList fields(*Owner, itToDo);
        const qsizetype at = fields.AddField(name, 0);
        fields.Get(at)->SetFieldType(ftText);
        fields.Store(false);
    }
    Open(0);
    QTableWidget* grid = Dialog->UserFieldsSG;
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == name) row = r;
    ASSERT_GE(row, 0);
    const int rows = grid->rowCount();
    grid->setCurrentCell(row, 0);
    NextAnswer = IDNO;
    Dialog->DelFieldBtnClick();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Delete for all?")});
    EXPECT_EQ(grid->rowCount(), rows);
    NextAnswer = IDYES;
    Dialog->DelFieldBtnClick();
    EXPECT_EQ(Messages.size(), 2);
    EXPECT_EQ(Messages.back(), QStringLiteral("Delete for all?"));
    EXPECT_EQ(grid->rowCount(), rows - 1);
    StoreTitled(QStringLiteral("Without the field"));
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    TTaskFieldList after(*Owner, itToDo);
    EXPECT_LT(after.IndexOfFieldByName(name), 0);
}

TEST_F(ToDoDialogServerTest, theUsersEntrySetsTheReadersOfTheToDoAndOfNewItems) {
    quint64 read = 0, write = 0;
    Main->GetNewItemAccess(read, write);
    const quint64 readBefore = read;
    int asked = 0;
    TaskDialogServices().SelectUsers = [&](QWidget*, qint64& Mask) {
        ++asked;
        Mask = qint64(Main->UserMask()) | SecondMask;
        return true;
    };
    Open(0);
    QComboBox* box = Dialog->StatusCB;
    const int users = box->findText(QStringLiteral("Choose users..."));
    ASSERT_GE(users, 2) << "the users entry is offered on a server";
    box->setCurrentIndex(users);
    emit box->activated(users);
    EXPECT_EQ(asked, 1);
    const quint64 chosen = Main->UserMask() | SecondMask;
    EXPECT_EQ(Dialog->FToDo->Access(), chosen);
    // The program's default readers of new items, and the editor's clone of the connection.
    Main->GetNewItemAccess(read, write);
    EXPECT_EQ(read, chosen);
    Dialog->FDB->GetNewItemAccess(read, write);
    EXPECT_EQ(read, chosen);
    EXPECT_NE(box->itemText(box->currentIndex()), QStringLiteral("Choose users..."));
    EXPECT_TRUE(Dialog->FModified);
    StoreTitled(QStringLiteral("Shared"));
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(quint64(Owner->ReadFieldAsInt64(QStringLiteral("select ReadAccess from ToDoEditView where idToDo=:P0"),
                                              Dialog->FToDo->idItem())),
              chosen);
    Main->SetNewItemAccess(readBefore, write);
}

} // namespace
} // namespace vexatest
