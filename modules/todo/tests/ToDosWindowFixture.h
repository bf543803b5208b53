#pragma once
// A tasks window over the program database of the to-do fixture, opened on
// offscreen widgets: the main connection is a TDatabase of its own on the
// same file, message boxes and errors are recorded, the keyboard's
// modifiers come from the test, and helpers select rows, read the tree and
// read columns back by SQL.

#include "modules/todo/ToDosFrm.h"
#include "modules/todo/ToDosTreeView.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "ui/foundation/MainServices.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace vexatest {

class ToDosWindowTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::FindField = 0;
        Settings::ToDos::QuickAdd = false;
        Settings::ToDos::DateMode = 0;
        Settings::ToDos::DeleteCompletedDaysAfter = -1;
        Settings::ToDos::CalcParentCompletion = 0;
        Settings::Trash::Enabled = true;
        HidePrivateInModule[miToDo] = false;
        TTagEditFrame::InstallFactory();
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
        TToDosForm::ModifiersHook = [this] { return Modifiers; };
    }
    void TearDown() override {
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::ModifiersHook = nullptr;
        TToDosForm::ToDosUndoStack.reset();
        for (auto* s : {&Settings::ToDos::FilterType, &Settings::ToDos::FindField, &Settings::ToDos::DateMode})
            s->Reset();
        Settings::ToDos::QuickAdd.Reset();
        Settings::Trash::Enabled.Reset();
        SetMainDatabase(nullptr);
        Program.reset();
        EXPECT_TRUE(ExpectedErrors || Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // The window shown in a view mode (0 table, 1 tree, 3 board).
    void Open(int ViewMode = 1) {
        Form = std::make_unique<TToDosForm>();
        TToDosForm::ToDosChanged = false;
        TToDosForm::LastCheckTick = 0;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        QApplication::setActiveWindow(Form.get());
        if (Form->FView->ViewMode() != ViewMode) {
            Form->FView->SetViewMode(ViewMode);
            Form->LoadToDos(true, QString());
        }
    }
    void Reload(const QString& Select = QString()) { Form->LoadToDos(true, Select); }
    // The lists and tasks read again from the database.
    void Refetch() { Form->LoadLists(QString()); }
    TToDo* Task(qint64 id) const {
        const qsizetype at = Form->FView->ToDos().IndexOfItem(id);
        return at >= 0 ? Form->FView->ToDos().Get(at) : nullptr;
    }
    int ColumnOf(qint32 field) const {
        for (qsizetype c = 0; c < Form->FView->Fields().Count(); ++c)
            if (Form->FView->Fields().Get(c)->idField() == field) return int(c);
        return -1;
    }
    QModelIndex Node(qint64 id, qint32 field = 306) const {
        return FindNodeByID(Form->ToDosVT, id).siblingAtColumn(std::max(ColumnOf(field), 0));
    }
    // The task tree focused, with these tasks selected and the first focused.
    void Select(std::initializer_list<qint64> ids) {
        Form->ToDosVT->setFocus();
        QItemSelectionModel* selection = Form->ToDosVT->selectionModel();
        selection->clear();
        bool first = true;
        for (qint64 id : ids) {
            const QModelIndex node = Node(id);
            ASSERT_TRUE(node.isValid()) << id;
            if (first) selection->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
            selection->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }
    // The titles of the task rows below a parent node, in screen order.
    QStringList Titles(const QModelIndex& Parent = QModelIndex()) const {
        QStringList out;
        for (int r = 0; r < Form->FToDosModel->rowCount(Parent); ++r)
            if (TToDo* task = Form->ToDoOfNode(Form->FToDosModel->index(r, 0, Parent))) out << task->Title();
        return out;
    }
    qint64 FocusedID() const {
        TToDo* task = Form->GetFocusedToDo();
        return task ? task->idItem() : 0;
    }
    // Boxes answered in order; the texts asked are recorded.
    void Answer(std::initializer_list<int> Buttons) { Boxes->Answer(Buttons); }
    QStringList Asked() const { return Boxes->Asked(); }
    // A date column written by SQL ("ENDTIME", "STARTTIME").
    void SetTime(qint64 id, TDateTime time, const QString& column = QStringLiteral("ENDTIME")) {
        Exec(QStringLiteral("update TODOS set %1='%2' where IDTODO=%3")
                 .arg(column, time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(id));
    }
    TDateTime Stored(qint64 id, const QString& column) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select %1 from ToDos where idToDo=:P0").arg(column), id);
    }
    // The change stamp of a to-do's row as text (to compare before and after).
    QString Stamp(qint64 id) {
        return DB->ReadFieldAsString(
            QStringLiteral("select cast(LastChanged as varchar(30)) from ToDos where idToDo=:P0"), id);
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
    // Set by cases that check the errors themselves.
    bool ExpectedErrors = false;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

} // namespace vexatest
