// The tasks window's user-name texts on a server database: the creator,
// last editor and readers of a task are read once per key, and a change of
// the task gives its editor a fresh text.
#include "modules/todo/ToDosFrm.h"

#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/undo/UndoStack.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

class ToDosCachesServerTest : public ItemServerTest {
protected:
    static void SetUpTestSuite() {
        ItemServerTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemServerTest::SetUp();
        if (HasFatalFailure()) return;
        SetLangTexts({{179, QStringLiteral("Me")}, {3404, QStringLiteral("Everyone")}});
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Server->User, QStringLiteral("password=") + Server->Password});
        static_cast<TDB&>(*Main).Open(*DatabaseName);
        SetMainDatabase(Main.get());
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    void TearDown() override {
        SetSQLStepHookForTesting({});
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::ToDosUndoStack.reset();
        Boxes.reset();
        SetMainDatabase(nullptr);
        if (Main) Main->Close();
        Main.reset();
        ClearLangTexts();
        ItemServerTest::TearDown();
    }
    // Statements prepared while Step runs.
    int Statements(const std::function<void()>& Step) {
        int count = 0;
        SetSQLStepHookForTesting([&](const QString& Line) {
            if (Line.contains(QStringLiteral("Prep "))) ++count;
        });
        Step();
        SetSQLStepHookForTesting({});
        return count;
    }
    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TToDosForm> Form;
    // The errors are not this case's subject.
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
};

TEST_F(ToDosCachesServerTest, eachUserNameTextIsReadOncePerKeyAndAChangedTaskGetsItsEditorAgain) {
    Form = std::make_unique<TToDosForm>();
    TToDoList& tasks = Form->FView->ToDos();
    TToDo* task = tasks.AddNew();
    task->SetTitle(QStringLiteral("shared task"));
    task->Store(false);
    TToDosCaches& caches = Form->Caches();
    for (char kind : {'c', 'e', 'u'}) {
        SCOPED_TRACE(kind);
        QString first;
        const int reads = Statements([&] { first = caches.CellText(kind, *task); });
        // A task every user reads is named so without asking the users table.
        if (kind != 'u') EXPECT_GT(reads, 0);
        EXPECT_FALSE(first.isEmpty());
        QString again;
        EXPECT_EQ(Statements([&] { again = caches.CellText(kind, *task); }), 0);
        EXPECT_EQ(again, first);
    }
    // A new title stamps the task: its editor is read again, its creator not.
    task->SetTitle(QStringLiteral("shared task renamed"));
    EXPECT_GT(Statements([&] { caches.CellText('e', *task); }), 0);
    EXPECT_EQ(Statements([&] { caches.CellText('c', *task); }), 0);
    EXPECT_TRUE(caches.FCellTexts.contains(QStringLiteral("c%1").arg(task->idItem())));
    // A load of the tasks forgets them.
    Form->ClearCaches();
    EXPECT_TRUE(caches.FCellTexts.isEmpty());
}

} // namespace
} // namespace vexatest
