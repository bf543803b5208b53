// The tasks pane's item commands on the embedded database: deleting with
// and without the trash, cut and its undo, a section deleted from its
// header, read-only to-dos in the selection, paste onto a day or under a
// to-do, batch changes that write nothing when nothing changes, and the
// question about sending updates to participants.
#include "modules/today/tests/ToDosSubFixture.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "modules/todo/ToDoServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QAction>
#include <QMenu>

namespace vexatest {

namespace {

// These tests run the pane's command handlers directly on focused or selected rows, then compare
// what the database stores with what the tree shows. Rows are mostly inserted by SQL before the
// pane opens, so the pane has to load them before a command can act on them. Questions are caught
// by a TPromptAnswerer, and the keyboard state comes from Modifiers through a static hook. Tests
// that loop over cases with their own pane empty the table and drop the host after each round, so
// no row or selection carries over.
class ToDosSubCommandsTest : public ToDosSubTest {
protected:
    void SetUp() override {
        ToDosSubTest::SetUp();
        // The fixture's texts and those the commands ask with.
        SetLangTexts({{81, QStringLiteral("Error")},
                      {82, QStringLiteral("Confirm")},
                      {215, QStringLiteral("read-only, nothing to delete")},
                      {245, QStringLiteral("some are read-only, delete the others?")},
                      {358, QStringLiteral("delete the whole section?")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {1900, QStringLiteral("Click here to add a task")},
                      {1911, QStringLiteral("delete the task?")},
                      {1930, QStringLiteral("delete with sub-tasks?")},
                      {1940, QStringLiteral("New list...")},
                      {1962, QStringLiteral("Overdue|Today|Tomorrow|This week|Next week|Later this month|"
                                            "Next month|Later|No date|Completed|Not started|Started")}});
        // With the trash on, a row that vanishes from the table was deleted outright by the
        // command itself, not because the trash was switched off.
        Settings::Trash::Enabled = true;
        // The hook is static but captures this test object, so TearDown has to clear it before the
        // object dies. Modifiers is read at the time of the call, so a test can change it between
        // commands.
        TToDosSubForm::ModifiersHook = [this] { return Modifiers; };
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    void TearDown() override {
        TToDosSubForm::ModifiersHook = nullptr;
        Settings::Trash::Enabled.Reset();
        // A test's undo stack is a local of its body and is gone by now, so the pane must let go
        // of it before the fixture is torn down. Host is null after a test that reset it, and then
        // there is no pane to detach.
        if (Host) Pane->SetUndoStack(nullptr);
        ToDosSubTest::TearDown();
    }

    // The first id becomes the current row through Focus; the others are added to the selection
    // without moving the current row. At least one id is required, because the first is read
    // without a check.
    void Select(std::initializer_list<qint64> ids) {
        auto it = ids.begin();
        Focus(*it);
        for (++it; it != ids.end(); ++it)
            Pane->ToDosVT->selectionModel()->select(Row(*it), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // 0 gone, 1 in the trash, 2 live.
    int Where(qint64 id) {
        // The row is counted first, because a missing row has no status to read.
        if (DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idToDo=:P0"), id) == 0) return 0;
        // Only status 1 counts as the trash. Any other value, such as the 0 of an ordinary to-do,
        // gives 2.
        return Column(QStringLiteral("Status"), id) == 1 ? 1 : 2;
    }
    // The stamp is compared only with an earlier one of the same row, so its text format does not
    // matter.
    QString Stamp(qint64 id) {
        return DB->ReadFieldAsString(QStringLiteral("select LastChanged from ToDos where idToDo=:P0"), id);
    }
    // The texts come in the order they were asked, so one comparison with a list checks wording,
    // number and order of the questions.
    static QStringList Texts(const TPromptAnswerer& Answers) {
        QStringList out;
        for (const auto& call : Answers.Calls()) out << call.Text;
        return out;
    }
    // Makes a menu entry that carries nothing but the tag, enough to run an attribute handler
    // without filling its submenu. The caller owns it; in a call such as
    // PriorityMIClick(Entry(2).get()) the temporary lives until the handler has returned.
    static std::unique_ptr<QAction> Entry(qint64 Tag) {
        auto entry = std::make_unique<QAction>();
        TMenuItemData data;
        data.Tag = Tag;
        SetMenuItemData(entry.get(), data);
        return entry;
    }
    // This writes past the pane, so it is called before the pane loads its rows.
    void MakeReadOnly(qint64 id) {
        Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(id));
    }

    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
    // Boxes is built on this list and is declared after it, so it is destroyed first and never
    // refers to a dead list.
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
};

} // namespace

// ---- The menu ----------------------------------------------------------------------------------

TEST_F(ToDosSubCommandsTest, theMenuHoldsEveryEntryInOrderWithItsSeparators) {
    Open();
    QStringList entries;
    // Hidden entries are listed too, as actions() does not look at visibility. An entry that opens
    // a submenu is listed by the name of its menu.
    for (QAction* a : Pane->ToDoPM->actions())
        entries << (a->isSeparator() ? QStringLiteral("-")
                                     : a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(entries, Strings({"GrCollapseMI", "GrExpandMI", "-", "Edit", "Add", "AddAsChild", "AddAsSibling",
                                "Delete", "GoToItem", "-", "Cut", "Copy", "CopyLink", "Paste", "-", "ShowInSch",
                                "ConvertToSMI", "AdjustDates", "SendMail", "Print", "-", "PriorityMI", "Completed",
                                "CategoryMI", "TagsMI", "MoveToListMI", "CopyToListMI", "-", "HideCompl", "-",
                                "PropMI", "AccessToggleMI"}));
    EXPECT_EQ(Pane->ToDoPM->defaultAction(), Pane->EditAction);
    EXPECT_FALSE(Pane->AccessToggleMI->isVisible());
}

TEST_F(ToDosSubCommandsTest, theMenuShowsTheAttributeEntriesOnlyForAWritableFocusedToDo) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 locked = InsertToDo(QStringLiteral("Locked"));
    MakeReadOnly(locked);
    OpenFilled();
    for (const auto& [id, editable] : {std::pair{a, true}, std::pair{locked, false}}) {
        SCOPED_TRACE(editable ? "writable" : "read-only");
        Focus(id);
        // The handler takes a position in the tree, so the row's centre stands for a click on the
        // to-do itself and not on a section header.
        Pane->ToDoPMPopup(Pane->ToDosVT->visualRect(Row(id)).center());
        for (QMenu* menu : {Pane->PriorityMI, Pane->CategoryMI, Pane->TagsMI, Pane->MoveToListMI, Pane->CopyToListMI})
            EXPECT_EQ(menu->menuAction()->isVisible(), editable) << menu->objectName().toStdString();
        EXPECT_TRUE(Pane->PropMI->isVisible());
        EXPECT_TRUE(Pane->GoToItemAction->isEnabled());
        EXPECT_FALSE(Pane->GrCollapseMI->isVisible());
        // A section is marked for deletion only by a popup over its header; here the position is
        // on a to-do.
        EXPECT_FALSE(Pane->FSectionDeleteNode.isValid());
        EXPECT_EQ(Pane->CompletedAction->isEnabled(), editable);
        EXPECT_EQ(Pane->AdjustDatesAction->isEnabled(), editable);
        EXPECT_TRUE(Pane->EditAction->isEnabled());
    }
}

TEST_F(ToDosSubCommandsTest, theAccessToggleMakesTheWritableSelectionPrivateAndBackWithAnUndoStep) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    TUndoStack undo(*Program);
    OpenFilled();
    Pane->SetUndoStack(&undo);
    Focus(a);
    Pane->AccessToggleUpdate(Pane->AccessToggleAction);
    EXPECT_TRUE(Pane->AccessToggleAction->isEnabled());
    EXPECT_FALSE(Pane->AccessToggleAction->isChecked());
    Pane->AccessToggleExecute();
    EXPECT_EQ(Column(QStringLiteral("Status"), a), 0) << "the status is kept apart from the access masks";
    // Loaded from the database again, so the check sees what was stored and not the object the
    // pane has just changed.
    auto now = ToDoDBTest::Loaded(QString::number(a));
    ASSERT_EQ(now->Count(), 1);
    EXPECT_EQ(now->Get(0)->GetStatus(), isPrivate);
    EXPECT_EQ(undo.UndoCount(), 1);
    // The second toggle needs the row as it was reloaded, so the refresh has to finish before the
    // to-do is focused again.
    ASSERT_TRUE(Refreshed());
    Focus(a);
    Pane->AccessToggleExecute();
    EXPECT_EQ(ToDoDBTest::Loaded(QString::number(a))->Get(0)->GetStatus(), isPublic);
}

// ---- Delete and cut ----------------------------------------------------------------------------

TEST_F(ToDosSubCommandsTest, deleteAsksOnceAndGoesToTheTrashUnlessShiftIsHeld) {
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Shift" : "no Shift");
        const qint64 a = InsertToDo(QStringLiteral("Alpha"));
        const qint64 child = InsertToDo(QStringLiteral("Child"), a);
        const qint64 b = InsertToDo(QStringLiteral("Beta"));
        OpenFilled();
        Focus(a);
        Modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Pane->DeleteMIClick();
        // The wording depends on the child: a to-do without one is asked about with "delete the
        // task?" instead.
        EXPECT_EQ(Texts(answers), Strings({"delete with sub-tasks?"}));
        EXPECT_EQ(Where(a), shift ? 0 : 1);
        // Only the parent was focused; the child follows it, into the trash or out of the table.
        EXPECT_EQ(Where(child), shift ? 0 : 1);
        EXPECT_EQ(Where(b), 2);
        EXPECT_EQ(Rows(), Strings({"Beta"}));
        // The selection moved to the next to-do.
        EXPECT_EQ(Pane->GetFocusedToDo() ? Pane->GetFocusedToDo()->idItem() : 0, b);
        // Beta is still live after a round. Left in place, it would make Rows() give two Betas in
        // the second round.
        Exec(QStringLiteral("delete from ToDoEditView"));
        Host.reset();
        // The flags are static and outlive the pane, and the SQL above changed the data without
        // the pane's knowledge.
        TToDosSubForm::DataChanged[0] = TToDosSubForm::DataChanged[1] = true;
    }
}

TEST_F(ToDosSubCommandsTest, aNoAnswerDeletesNothing) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    OpenFilled();
    Focus(a);
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    Pane->DeleteMIClick();
    EXPECT_EQ(Texts(answers), Strings({"delete the task?"}));
    EXPECT_EQ(Where(a), 2);
    EXPECT_EQ(Rows(), Strings({"Alpha"}));
}

TEST_F(ToDosSubCommandsTest, cutCopiesThenDeletesOutrightAndUndoBringsTheToDosBack) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), a);
    InsertToDo(QStringLiteral("Beta"));
    TUndoStack undo(*Program);
    OpenFilled();
    Pane->SetUndoStack(&undo);
    Focus(a);
    // No answer is prepared. The answerer is here only to record a question, should one come.
    TPromptAnswerer answers;
    Pane->CutMIClick();
    EXPECT_TRUE(answers.Calls().isEmpty()) << "cut asks nothing";
    EXPECT_TRUE(ClipboardOffersToDos());
    EXPECT_EQ(Where(a), 0) << "never to the trash";
    EXPECT_EQ(Where(child), 0);
    EXPECT_EQ(Rows(), Strings({"Beta"}));
    ASSERT_TRUE(undo.CanUndo());
    undo.Undo();
    // The rows are looked up by their old ids, so undo has to restore the ids as well as the
    // contents. The database is checked before the refresh, the tree after it.
    EXPECT_EQ(Where(a), 2);
    EXPECT_EQ(Where(child), 2);
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Rows(), Strings({"Alpha", "  Child", "Beta"}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(ToDosSubCommandsTest, deleteFromTheMenuOverAHeaderDeletesTheWholeSectionAfterOneQuestion) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 b = InsertToDo(QStringLiteral("Beta"));
    const qint64 later = InsertToDo(QStringLiteral("Later"));
    // A start of 0 means none. Alpha and Beta are due on 10 May at different hours and share one
    // section; Later is due on 1 September and gets its own.
    SetDates(a, 0, Day(5, 10, 18));
    SetDates(b, 0, Day(5, 10, 20));
    SetDates(later, 0, Day(9, 1, 12));
    Settings::Tasks::ToDosDateMode = 1;
    OpenFilled();
    ASSERT_EQ(Rows(), Strings({"#1", "  Alpha", "  Beta", "#7", "  Later"}));
    // The focus is put in the other section on purpose: a delete that went by the focus instead of
    // the header under the popup would take Later.
    Focus(later);
    const QModelIndex header = Pane->FToDosModel->index(0, 0);
    Pane->ToDoPMPopup(Pane->ToDosVT->visualRect(header).center());
    ASSERT_TRUE(Pane->FSectionDeleteNode.isValid());
    EXPECT_TRUE(Pane->DeleteUpdate());
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    Pane->DeleteMIClick(true);
    EXPECT_EQ(Texts(answers), Strings({"delete the whole section?"}));
    // Shift is not held, so the section's to-dos go to the trash as single ones do.
    EXPECT_EQ(Where(a), 1);
    EXPECT_EQ(Where(b), 1);
    EXPECT_EQ(Where(later), 2);
    EXPECT_FALSE(Pane->FSectionDeleteNode.isValid()) << "only the next delete takes the section";
}

TEST_F(ToDosSubCommandsTest, readOnlyToDosAskToDeleteTheOthersOrWarnWhenNoneIsWritable) {
    struct Case {
        const char* Name;
        bool WithWritable;
        int Answer;
        QStringList Asked;
        // What Where() must give for Alpha afterwards: 1 when the yes moved it to the trash, 2
        // when it was left alone.
        int WritableLeft;
    };
    const Case cases[] = {
        {"mixed, yes", true, IDYES, Strings({"some are read-only, delete the others?"}), 1},
        {"mixed, no", true, IDNO, Strings({"some are read-only, delete the others?"}), 2},
        {"read-only only", false, IDOK, Strings({"read-only, nothing to delete"}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 a = InsertToDo(QStringLiteral("Alpha"));
        const qint64 locked = InsertToDo(QStringLiteral("Locked"));
        MakeReadOnly(locked);
        OpenFilled();
        if (c.WithWritable) Select({a, locked});
        else Select({locked});
        TPromptAnswerer answers;
        answers.AnswerButton(c.Answer);
        Pane->DeleteMIClick();
        EXPECT_EQ(Texts(answers), c.Asked);
        EXPECT_EQ(Where(a), c.WritableLeft);
        // The read-only to-do stays live in each case, also when the others are deleted.
        EXPECT_EQ(Where(locked), 2);
        Exec(QStringLiteral("delete from ToDoEditView"));
        Host.reset();
        TToDosSubForm::DataChanged[0] = TToDosSubForm::DataChanged[1] = true;
    }
}

// ---- Paste -------------------------------------------------------------------------------------

TEST_F(ToDosSubCommandsTest, pasteOnADayHeaderKeepsTimesAndLengthAndUnderAToDoMakesChildren) {
    const qint64 source = InsertToDo(QStringLiteral("Source"));
    SetDates(source, Day(5, 20, 10, 0), Day(5, 20, 11, 30));
    const qint64 anchor = InsertToDo(QStringLiteral("Anchor"));
    SetDates(anchor, 0, Day(5, 12, 15, 0));
    // Days by due date.
    Settings::Tasks::ToDosDateMode = 2;
    OpenFilled();
    Focus(source);
    // Both pastes below use this one copy, so the clipboard must stay untouched until the second.
    ASSERT_TRUE(Pane->CopyMIClick());
    // The day header of 12 May.
    QModelIndex header;
    // A day header is known by its mark and by the whole day number in its user role. Comparing
    // that number avoids relying on a caption.
    for (int r = 0; r < Pane->FToDosModel->rowCount(); ++r) {
        const QModelIndex node = Pane->FToDosModel->index(r, 0);
        if (NodeMark(node) == DayGroupHeaderMark &&
            node.data(Qt::UserRole).toInt() == int(TDateTime::EncodeDate(2024, 5, 12).Value()))
            header = node;
    }
    ASSERT_TRUE(header.isValid()) << Rows().join(u'|').toStdString();
    Pane->ToDosVT->setFocus();
    // Focus takes the id of a to-do, which a header does not have, so the current index is set by
    // hand.
    Pane->ToDosVT->selectionModel()->setCurrentIndex(header, QItemSelectionModel::ClearAndSelect);
    Pane->PasteMIClick();
    // The copy gets a new id, so it is found as the highest one with this title that is not the
    // source.
    const qint64 onDay = DB->ReadFieldAsInt64(
        QStringLiteral("select max(idToDo) from ToDos where Title='Source' and idToDo<>:P0"), source);
    ASSERT_NE(onDay, 0);
    auto pasted = ToDoDBTest::Loaded(QString::number(onDay));
    ASSERT_EQ(pasted->Count(), 1);
    EXPECT_EQ(pasted->Get(0)->idParent(), 0);
    // Only the day moves: 20 May 10:00 to 11:30 becomes 12 May 10:00 to 11:30, still ninety
    // minutes long.
    EXPECT_DOUBLE_EQ(pasted->Get(0)->StartTime().Value(), Day(5, 12, 10, 0).Value());
    EXPECT_DOUBLE_EQ(pasted->Get(0)->EndTime().Value(), Day(5, 12, 11, 30).Value());
    EXPECT_TRUE(Row(onDay).isValid()) << "the pasted to-do is shown";

    // Without date groups, under the focused to-do.
    Settings::Tasks::ToDosDateMode = 0;
    // The date mode is read when the list is built, so the items are loaded again before the
    // anchor is focused.
    Pane->LoadItems(QString());
    Focus(anchor);
    Pane->PasteMIClick();
    // The copy from the first paste has no parent, so asking for the anchor's child cannot find it
    // by mistake.
    const qint64 child =
        DB->ReadFieldAsInt64(QStringLiteral("select idToDo from ToDos where Title='Source' and idParent=:P0"), anchor);
    ASSERT_NE(child, 0);
    auto under = ToDoDBTest::Loaded(QString::number(child));
    EXPECT_DOUBLE_EQ(under->Get(0)->StartTime().Value(), Day(5, 20, 10, 0).Value()) << "no day: dates kept";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// ---- Batch changes -----------------------------------------------------------------------------

TEST_F(ToDosSubCommandsTest, anUnchangedListPriorityOrCategoryWritesNoRowAndAChangedOneDoes) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint32 other = InsertList(QStringLiteral("Work"));
    // Rows written by SQL hold no priority and category yet.
    Exec(QStringLiteral("update TODOS set PRIORITY=1, CATEGORY=0 where IDTODO=%1").arg(a));
    OpenFilled();
    // Read back from the row, so the "same" cases offer exactly what is stored, here priority 1
    // and category 0.
    const qint64 priority = Column(QStringLiteral("Priority"), a);
    const qint64 category = Column(QStringLiteral("Category"), a);
    struct Case {
        const char* Name;
        std::function<void()> Run;
        bool Writes;
    };
    // The move to the other list comes last, because each round selects the pane's own list and
    // focuses Alpha there. Run earlier, it would leave the later cases without their row.
    const Case cases[] = {
        {"same priority", [&] { Pane->PriorityMIClick(Entry(priority).get()); }, false},
        {"same category", [&] { Pane->CategoryMIClick(Entry(category).get()); }, false},
        {"same list",
         [&] {
             // The list entries are filled in when the submenu opens, so the popup handler has to
             // run before they are searched.
             Pane->ListsMIPopup(Pane->MoveToListMI);
             QAction* same = nullptr;
             for (QAction* entry : Pane->MoveToListMI->actions())
                 if (!entry->isSeparator() && MenuItemData(entry).Tag == ListID) same = entry;
             // A failed ASSERT inside a lambda leaves only the lambda; the test is marked as
             // failed and goes on with the stamp check.
             ASSERT_NE(same, nullptr);
             Pane->MoveListMIClick(same);
         },
         false},
        {"other priority", [&] { Pane->PriorityMIClick(Entry(priority == 2 ? 1 : 2).get()); }, true},
        {"other list",
         [&] {
             Pane->ListsMIPopup(Pane->MoveToListMI);
             QAction* target = nullptr;
             for (QAction* entry : Pane->MoveToListMI->actions())
                 if (!entry->isSeparator() && MenuItemData(entry).Tag == other) target = entry;
             ASSERT_NE(target, nullptr);
             Pane->MoveListMIClick(target);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The pane's list (the move switches to its target).
        Pane->FView->SetSelectedID(ListID);
        Pane->LoadItems(QString());
        Focus(a);
        // An old stamp: a write gives it today's.
        Exec(QStringLiteral("update TODOS set LASTCHANGED='2020-01-01 00:00:00' where IDTODO=%1").arg(a));
        // Read after the old stamp is set, so a difference below can come only from the command.
        const QString before = Stamp(a);
        c.Run();
        EXPECT_EQ(Stamp(a) != before, c.Writes);
    }
    EXPECT_EQ(Column(QStringLiteral("idList"), a), other);
    EXPECT_NE(Column(QStringLiteral("Priority"), a), priority);
}

TEST_F(ToDosSubCommandsTest, theInvitationQuestionCancelsOrSendsTheChangedToDos) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 locked = InsertToDo(QStringLiteral("Locked"));
    MakeReadOnly(locked);
    OpenFilled();
    QList<qint64> asked;
    QList<std::pair<qint64, int>> sent;
    // The hook captures this by reference, so assigning a new value changes the next reply without
    // setting the hook again.
    int answer = 2;
    TToDosSubForm::AskSendInvitationsHook = [&](TToDo& Item) {
        asked << Item.idItem();
        return answer;
    };
    // The priority is noted at the moment of sending, so a send before the change would show the
    // old value.
    TToDosSubForm::SendInvitationsHook = [&](TToDo& Item) { sent << std::pair{Item.idItem(), int(Item.Priority())}; };
    // The read-only to-do, focused first, is not asked about.
    Select({locked, a});
    const qint64 old = Column(QStringLiteral("Priority"), a);
    // The target must differ from the stored value, since an unchanged priority writes nothing: 3
    // becomes 2, any other value becomes 3.
    const int target = old == 3 ? 2 : 3;
    Pane->PriorityMIClick(Entry(target).get());
    // The command covers both selected rows, but the read-only one is left out before the question
    // is asked.
    EXPECT_EQ(asked, QList<qint64>({a}));
    EXPECT_EQ(Column(QStringLiteral("Priority"), a), old) << "2 cancels the command";
    EXPECT_TRUE(sent.isEmpty());
    answer = 6;
    Pane->PriorityMIClick(Entry(target).get());
    EXPECT_EQ(Column(QStringLiteral("Priority"), a), target);
    // Sent after the change, as stored.
    EXPECT_EQ(sent, (QList<std::pair<qint64, int>>{{a, target}}));
    // Completion takes the same step.
    sent.clear();
    answer = 2;
    Pane->CompletedMIClick();
    EXPECT_NE(Column(QStringLiteral("Completion"), a), 100);
    answer = 6;
    Pane->CompletedMIClick();
    EXPECT_EQ(Column(QStringLiteral("Completion"), a), 100);
    // The cancelled completion sent nothing, so the single entry belongs to the second click.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first, a);
}

} // namespace vexatest
