// The global search window's commands on its results over a real database
// on offscreen widgets: committing a replacement into selected or all rows
// with the invitation update.

#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/utils/UserPrompts.h"
#include "modules/search/GlobalSearchResults.h"
#include "modules/search/tests/GlobalSearchTestFixture.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

using searchtest::GlobalSearchDBTest;

class GlobalSearchCommandsTest : public GlobalSearchDBTest {
protected:
    void TearDown() override {
        SetMailAccountCheck({});
        SetICalendarMailer({});
        GlobalSearchDBTest::TearDown();
    }
    // The replace search on the Replace page over one module.
    void ReplaceSearch(TGlobalSearchFrm* F, int Module, const QString& Find, const QString& With) {
        F->SearchPC->setCurrentIndex(2);
        F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(Module));
        F->SearchInCB->setCurrentIndex(0);
        F->SearchForCB->setEditText(Find);
        F->ReplaceToCB->setEditText(With);
        F->ReplaceBtnClick();
    }
    static void Select(TGlobalSearchFrm* F, const QStringList& Subjects) {
        QItemSelectionModel* S = F->ResultVT->selectionModel();
        S->clearSelection();
        const QAbstractItemModel* M = F->ResultVT->model();
        for (int r = 0; r < M->rowCount(); ++r) {
            const QModelIndex I = M->index(r, 0);
            auto* Results = static_cast<const TGlobalSearchResults*>(M);
            if (Subjects.contains(Results->ItemAt(I)->Subject()))
                S->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QString ToDoTitle(qint64 ID) {
        TToDoList L(*Main);
        L.Load(QString::number(ID));
        return L.Count() == 1 ? L[0]->Subject() : QString();
    }
};

TEST_F(GlobalSearchCommandsTest, selectedThenAllChangeEachItemOnceAndSkipItemsChangedElsewhere) {
    const qint64 A = NewToDo(QStringLiteral("cat a"));
    const qint64 B = NewToDo(QStringLiteral("cat b"));
    const qint64 C = NewToDo(QStringLiteral("cat c"));
    const qint64 D = NewToDo(QStringLiteral("cat d"));
    TGlobalSearchFrm* F = Open();
    ReplaceSearch(F, TGlobalSearchFrm::smToDos, QStringLiteral("cat"), QStringLiteral("cat cat"));
    ASSERT_EQ(F->ResultCount(), 4);
    EXPECT_TRUE(F->ReplaceAllBtn->isVisible());
    EXPECT_EQ(ToDoTitle(A), QStringLiteral("cat a")) << "the search only finds";

    // Another window changes D after the search listed it.
    {
        TToDoList L(*Main);
        L.Load(QString::number(D));
        L[0]->SetTitle(QStringLiteral("horse"));
        L[0]->SetLastChanged(TDateTime(L[0]->LastChanged().Value() + 1.0 / 24));
        L[0]->Store(false);
    }
    Select(F, {QStringLiteral("cat a"), QStringLiteral("cat b")});
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        Answers.AnswerButton(IDOK);
        F->CommitChangesBtnClick(true);
        ASSERT_EQ(Answers.Calls().size(), 2);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(8566));
        EXPECT_EQ(Answers.Calls()[1].Text, QStringLiteral("Items changed: 2"));
    }
    EXPECT_EQ(ToDoTitle(A), QStringLiteral("cat cat a"));
    EXPECT_EQ(ToDoTitle(B), QStringLiteral("cat cat b"));
    EXPECT_EQ(ToDoTitle(C), QStringLiteral("cat c")) << "not selected";

    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        Answers.AnswerButton(IDOK);
        F->CommitChangesBtnClick(false);
        ASSERT_EQ(Answers.Calls().size(), 2);
        EXPECT_EQ(Answers.Calls()[1].Text, QStringLiteral("Items changed: 1"));
    }
    EXPECT_EQ(ToDoTitle(A), QStringLiteral("cat cat a")) << "changed once";
    EXPECT_EQ(ToDoTitle(C), QStringLiteral("cat cat c"));
    EXPECT_EQ(ToDoTitle(D), QStringLiteral("horse")) << "the newer row is kept";

    // No on the question changes nothing; a new search starts afresh.
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDNO);
        F->CommitChangesBtnClick(false);
        EXPECT_EQ(Answers.Calls().size(), 1);
    }
    EXPECT_EQ(ToDoTitle(C), QStringLiteral("cat cat c"));
    ReplaceSearch(F, TGlobalSearchFrm::smToDos, QStringLiteral("cat cat a"), QStringLiteral("dog"));
    EXPECT_TRUE(F->FAffectedItems.isEmpty());
    ASSERT_EQ(F->ResultCount(), 1);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    EXPECT_EQ(ToDoTitle(A), QStringLiteral("dog"));
}

TEST_F(GlobalSearchCommandsTest, replacedEventsMailTheUpdateOnlyOnYesAndWithAddresses) {
    const qint32 Calendar = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, LastChanged, "
                        "Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', 0, 0)")
             .arg(Calendar));
    TTaskList Events(*Main);
    QList<qint64> IDs;
    for (const char* Name : {"ann", "bob"}) {
        TTask* E = NewEvent(Events, QStringLiteral("Meet ") + QLatin1String(Name), TDateTime::EncodeDate(2026, 4, 1));
        E->SetidCalendar(Calendar);
        TParticipant* P = E->Participants().AddNew();
        P->SetName(QLatin1String(Name));
        P->SetEmail(QLatin1String(Name) + QStringLiteral("@example.org"));
        P->SetStatus(tpsNeedsAction);
        E->Store(false);
        IDs << E->idItem();
    }
    QStringList Mailed;
    SetMailAccountCheck([](TDB&, bool) { return true; });
    SetICalendarMailer([&](TDB&, const QString& Items, const QString& Recipients, bool, TParticipantList&, bool) {
        Mailed << Items + u':' + Recipients;
    });
    TGlobalSearchFrm* F = Open();
    ReplaceSearch(F, TGlobalSearchFrm::smEvents, QStringLiteral("Meet"), QStringLiteral("Talk"));
    ASSERT_EQ(F->ResultCount(), 2);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK, false);     // ann: send the update
    Answers.AnswerButton(IDCANCEL, false); // bob: do not
    Answers.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    EXPECT_EQ(Answers.Pending(), 0);
    EXPECT_EQ(Answers.Unanswered(), 0);
    ASSERT_EQ(Mailed.size(), 1);
    EXPECT_EQ(Mailed[0], QString::number(IDs[0]) + QStringLiteral(":ann <ann@example.org>"));
    TTaskList Stored(*Main);
    Stored.Load(QString::number(IDs[0]) + u',' + QString::number(IDs[1]));
    ASSERT_EQ(Stored.Count(), 2);
    for (qsizetype i = 0; i < Stored.Count(); ++i) EXPECT_TRUE(Stored[i]->Subject().startsWith(QStringLiteral("Talk")));
}

} // namespace
