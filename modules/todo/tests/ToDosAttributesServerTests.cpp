// The read-only command of the tasks window on a server database shared by
// several users: it takes only the tasks of the selection the user may
// write, so a task another user owns keeps its access.
#include "modules/todo/ToDosFrm.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "modules/todo/ToDosTreeView.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Two connections work on the same database. Owner creates the rows and reads the results back,
// while Main, logged in as the second user, carries the window whose command is run. The rows are
// inserted before OpenAsSecondLogin so that the window finds them when it loads. WriteAccess then
// reads the table through Owner, so a change seen there has been stored and not just shown.
class ToDosAttributesServerTest : public ItemServerTest {
protected:
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        // A fatal failure in the base SetUp just returns from that function, so it has to be
        // looked for here before anything is built on the fixture.
        if (HasFatalFailure()) return;
        SetLangTexts({{179, QStringLiteral("Me")}, {3404, QStringLiteral("Everyone")}});
        HidePrivateInModule[miToDo] = false;
        TTagEditFrame::InstallFactory();
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    void TearDown() override {
        // The window goes first because it works on Main. The main database pointer is cleared
        // before Main is closed and freed, so it never points to a dead connection.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::ToDosUndoStack.reset();
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ClearLangTexts();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ItemServerTest::TearDown();
    }
    // The window of the second login, in the tree view.
    void OpenAsSecondLogin() {
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + *SecondLogin, QStringLiteral("password=") + SecondPassword()});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
        Form = std::make_unique<TToDosForm>();
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        if (Form->FView->ViewMode() != 1) {
            Form->FView->SetViewMode(1);
            Form->LoadToDos(true, QString());
        }
    }
    qint32 InsertList() {
        const qint32 id = qint32(NewItemID(itToDoList));
        Owner->ExecWriteSQL(1,
                            QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, "
                                           "WriteAccess, Name, LastChanged) values (%1, 1, -1, -1, 'Shared', "
                                           "current_timestamp)")
                                .arg(id),
                            false);
        return id;
    }
    // The access columns are bit masks: -1 sets all bits, 1 just the lowest one, 0 none. The title
    // is put between quotes as it stands, so it must not contain a single quote; it is filled in
    // last, so a percent sign in it is not taken for a place marker.
    qint64 InsertToDo(qint32 list, const QString& title, qint64 writeAccess) {
        const qint64 id = NewItemID(itToDo);
        Owner->ExecWriteSQL(1,
                            QStringLiteral("insert into ToDoEditView (idToDo, idParent, idList, ReadAccess, "
                                           "WriteAccess, Title, Completion, Status, ShowInSch, Floating, Created, "
                                           "LastChanged) values (%1, 0, %2, -1, %3, '%4', -1, 0, 0, 0, "
                                           "current_timestamp, current_timestamp)")
                                .arg(id)
                                .arg(list)
                                .arg(writeAccess)
                                .arg(title),
                            false);
        return id;
    }
    qint64 WriteAccess(qint64 id) {
        return Owner->ReadFieldAsInt64(QStringLiteral("select WriteAccess from ToDos where idToDo=:P0"), id);
    }
    void Select(std::initializer_list<qint64> ids) {
        Form->ToDosVT->setFocus();
        QItemSelectionModel* selection = Form->ToDosVT->selectionModel();
        selection->clear();
        bool first = true;
        for (qint64 id : ids) {
            const QModelIndex node = FindNodeByID(Form->ToDosVT, id);
            ASSERT_TRUE(node.isValid()) << id;
            // The first id becomes the current row, so the order of the ids decides which task is
            // focused. NoUpdate moves the focus without touching the selection, and each row is
            // then added with Select, which keeps the earlier ones selected.
            if (first) selection->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
            selection->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }

    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TToDosForm> Form;
    QStringList Errors;
    // Boxes is given Errors and is declared after it, so it is destroyed first.
    std::unique_ptr<TErrorBoxes> Boxes;
};

TEST_F(ToDosAttributesServerTest, readOnlyTakesOnlyTheTasksTheUserMayWrite) {
    const qint32 list = InsertList();
    const qint64 own = InsertToDo(list, QStringLiteral("own"), -1);
    // Written by the owner only: the second login reads it.
    const qint64 foreign = InsertToDo(list, QStringLiteral("foreign"), 1);
    OpenAsSecondLogin();
    // On a single-user database the command takes the whole selection, and the foreign task would
    // prove nothing.
    ASSERT_TRUE(Main->NetworkDB());
    Select({own, foreign});
    Form->ReadOnlyUpdate();
    ASSERT_TRUE(Form->ReadOnlyAction->isVisible());
    ASSERT_TRUE(Form->ReadOnlyAction->isEnabled());
    // The focused task is writable, so the action is unchecked and the click means make read-only:
    // own goes from -1 to 0, while foreign keeps its 1.
    EXPECT_FALSE(Form->ReadOnlyAction->isChecked());
    Form->ReadOnlyMIClick();
    EXPECT_EQ(WriteAccess(own), 0);
    EXPECT_EQ(WriteAccess(foreign), 1);
}

} // namespace
} // namespace vexatest
