// The global search window's commands on its results over a real database
// on offscreen widgets: committing a replacement into selected or all rows
// with the invitation update, restoring deleted results, and mailing
// results through recording composer seams.

#include "core/items/Attachment.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Participant.h"
#include "core/items/PassEntry.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"
#include "modules/search/tests/GlobalSearchTestFixture.h"
#include "testing/ProgramShellFake.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/pickers/SelListDlg.h"
#include "ui/foundation/pickers/SelTreeDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "testing/ExportShellFake.h"
#include "ui/shell/ShellServices.h"
#include <memory>
#include "testing/MailAccountsShellFake.h"
#include <QListWidget>
#include <QPushButton>

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

using searchtest::GlobalSearchDBTest;
using vexauitest::Once;

// Holds what the later fixtures share: running a replace search, selecting result rows by subject
// and reading a to-do's title back from the database.
class GlobalSearchCommandsTest : public GlobalSearchDBTest {
protected:
    void TearDown() override {
        // These hooks outlive a test, and the tests set lambdas that capture their locals by
        // reference. They are emptied here so that no later call reaches a variable that is gone.
        SetMailAccountCheck({});
        SetICalendarMailer({});
        GlobalSearchDBTest::TearDown();
    }
    // The replace search on the Replace page over one module.
    void ReplaceSearch(TGlobalSearchFrm* F, int Module, const QString& Find, const QString& With) {
        F->SearchPC->setCurrentIndex(2);
        // The module is found by its data value, so the helper does not depend on the order of the
        // entries in the box.
        F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(Module));
        F->SearchInCB->setCurrentIndex(0);
        F->SearchForCB->setEditText(Find);
        F->ReplaceToCB->setEditText(With);
        // This only lists the matches. Nothing is written until CommitChangesBtnClick, whose
        // argument chooses between the selected rows (true) and all of them (false).
        F->ReplaceBtnClick();
    }
    // Replaces the selection with the top-level rows whose subject is listed. Rows with equal
    // subjects are all selected, and a subject that is not found is silently passed over, so tests
    // check ResultCount first.
    static void Select(TGlobalSearchFrm* F, const QStringList& Subjects) {
        QItemSelectionModel* S = F->ResultVT->selectionModel();
        S->clearSelection();
        const QAbstractItemModel* M = F->ResultVT->model();
        for (int r = 0; r < M->rowCount(); ++r) {
            const QModelIndex I = M->index(r, 0);
            // The cast holds only as long as the view shows the results model directly; a proxy
            // model in between would break it.
            auto* Results = static_cast<const TGlobalSearchResults*>(M);
            // Whole rows are selected because the mail command asks isRowSelected, which wants
            // every column of the row.
            if (Subjects.contains(Results->ItemAt(I)->Subject()))
                S->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Loads the to-do into a new list, so the answer comes from the database and not from the
    // objects the window holds. A to-do that is missing gives an empty string.
    QString ToDoTitle(qint64 ID) {
        TToDoList L(*Main);
        L.Load(QString::number(ID));
        return L.Count() == 1 ? L[0]->Subject() : QString();
    }
};

// The replacement contains the search text, so a second pass over a changed item would show: "cat
// cat a" would turn into "cat cat cat cat a".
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
        // Moves the change time an hour ahead (a twenty-fourth of a day), so the stored row is
        // clearly newer than the one the search read, however fast the test runs.
        L[0]->SetLastChanged(TDateTime(L[0]->LastChanged().Value() + 1.0 / 24));
        L[0]->Store(false);
    }
    Select(F, {QStringLiteral("cat a"), QStringLiteral("cat b")});
    {
        // The answers are used up in order: Yes to the question whether to change, OK to the
        // report of the count. The block ends this answerer before the next one is set up.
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
        // Four rows are listed, but A and B were changed in the first pass and D is newer in the
        // database, which leaves C as the one change.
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
        // A single prompt shows that No ends the command without a report.
        EXPECT_EQ(Answers.Calls().size(), 1);
    }
    EXPECT_EQ(ToDoTitle(C), QStringLiteral("cat cat c"));
    ReplaceSearch(F, TGlobalSearchFrm::smToDos, QStringLiteral("cat cat a"), QStringLiteral("dog"));
    // The new search forgets which items were changed, so A, already changed once, can be changed
    // again below.
    EXPECT_TRUE(F->FAffectedItems.isEmpty());
    ASSERT_EQ(F->ResultCount(), 1);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    EXPECT_EQ(ToDoTitle(A), QStringLiteral("dog"));
}

// Two events with one participant each show that the update is asked for per event and that
// declining the mail does not undo the change.
TEST_F(GlobalSearchCommandsTest, replacedEventsMailTheUpdateOnlyOnYesAndWithAddresses) {
    // The events are put into a calendar of their own, written straight into the table's edit
    // view, because no window is open yet to create one.
    const qint32 Calendar = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral(
             "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, LastChanged, "
             "Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', 0, 0)")
             .arg(Calendar));
    TTaskList Events(*Main);
    QList<qint64> IDs;
    for (const char* Name : {"ann", "bob"}) {
        TTask* E = NewEvent(Events, QStringLiteral("Meet ") + QLatin1String(Name),
                            TDateTime::EncodeDate(2026, 4, 1));
        E->SetidCalendar(Calendar);
        TParticipant* P = E->Participants().AddNew();
        P->SetName(QLatin1String(Name));
        P->SetEmail(QLatin1String(Name) + QStringLiteral("@example.org"));
        P->SetStatus(tpsNeedsAction);
        E->Store(false);
        IDs << E->idItem();
    }
    QStringList Mailed;
    // Both hooks stand for the mail side: an account is reported as present, and the mailer notes
    // "item id:recipients" instead of sending anything.
    SetMailAccountCheck([](TDB&, bool) { return true; });
    SetICalendarMailer([&](TDB&, const QString& Items, const QString& Recipients, bool, TParticipantList&,
                           bool) { Mailed << Items + u':' + Recipients; });
    TGlobalSearchFrm* F = Open();
    ReplaceSearch(F, TGlobalSearchFrm::smEvents, QStringLiteral("Meet"), QStringLiteral("Talk"));
    ASSERT_EQ(F->ResultCount(), 2);
    TPromptAnswerer Answers;
    // Four prompts are expected in this order: the question whether to change, the update for ann,
    // the update for bob and the report.
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK, false);     // ann: send the update
    Answers.AnswerButton(IDCANCEL, false); // bob: do not
    Answers.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    // No answer left over and no prompt without an answer together show that exactly these four
    // prompts came.
    EXPECT_EQ(Answers.Pending(), 0);
    EXPECT_EQ(Answers.Unanswered(), 0);
    ASSERT_EQ(Mailed.size(), 1);
    // Only the first event was mailed, and its recipient is written as the name followed by the
    // address in angle brackets.
    EXPECT_EQ(Mailed[0], QString::number(IDs[0]) + QStringLiteral(":ann <ann@example.org>"));
    TTaskList Stored(*Main);
    Stored.Load(QString::number(IDs[0]) + u',' + QString::number(IDs[1]));
    ASSERT_EQ(Stored.Count(), 2);
    // Bob's event is renamed as well: Cancel refused the mail, not the replacement.
    for (qsizetype i = 0; i < Stored.Count(); ++i)
        EXPECT_TRUE(Stored[i]->Subject().startsWith(QStringLiteral("Talk")));

    // A participant without an address: Yes mails nothing.
    TTask* E = NewEvent(Events, QStringLiteral("Chat cyd"), TDateTime::EncodeDate(2026, 4, 2));
    E->SetidCalendar(Calendar);
    TParticipant* P = E->Participants().AddNew();
    P->SetName(QStringLiteral("cyd"));
    P->SetStatus(tpsNeedsAction);
    E->Store(false);
    Mailed.clear();
    // The earlier events now begin with "Talk", so "Chat" finds just the new one.
    ReplaceSearch(F, TGlobalSearchFrm::smEvents, QStringLiteral("Chat"), QStringLiteral("Call"));
    ASSERT_EQ(F->ResultCount(), 1);
    TPromptAnswerer More;
    More.AnswerButton(IDYES);
    More.AnswerButton(IDOK, false);
    More.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    // OK was given to the update prompt, yet without an address there is no recipient and the
    // mailer is not called; the title is still replaced.
    EXPECT_TRUE(Mailed.isEmpty());
    TTaskList Again(*Main);
    Again.Load(QString::number(E->idItem()));
    ASSERT_EQ(Again.Count(), 1);
    EXPECT_EQ(Again[0]->Subject(), QStringLiteral("Call cyd"));
}

// ---- Restore ---------------------------------------------------------------------------

class GlobalSearchRestoreTest : public GlobalSearchCommandsTest {
protected:
    // Stores a note and then deletes it to the trash. With Tree left at 0 the note keeps its
    // default tree. The id is taken before DeleteItem, so the note is not touched after its
    // deletion.
    qint64 TrashedNote(const QString& Title, qint32 Tree = 0) {
        TNoteList L(*Main);
        TNote* N = L.AddNew();
        N->SetTitle(Title);
        if (Tree != 0) N->SetidTree(Tree);
        N->Store(false);
        const qint64 ID = N->idItem();
        L.DeleteItem(N, true, false);
        return ID;
    }
    qint64 TrashedContact(const QString& Name) {
        TContactList L(*Main);
        TContact* C = L.AddNew();
        // Field 1 carries the name, which the result rows show as the contact's subject; the tests
        // select the row by it.
        C->SetFieldByID(1, Name);
        L.Store(false);
        const qint64 ID = C->idItem();
        L.DeleteItem(C, true, false);
        return ID;
    }
    qint32 NewTree(const QString& Name) {
        const qint32 Tree = qint32(NewItemID(itNoteTree));
        // The name goes into the SQL text as it is, so it must not contain an apostrophe.
        Exec(QStringLiteral(
                 "insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, '%2')")
                 .arg(Tree)
                 .arg(Name));
        return Tree;
    }
    // True if an ordinary load finds the item; an item in the trash is not found that way. Any
    // kind other than itNote is looked up among the contacts, so pass just these two.
    bool Live(TItemType Kind, qint64 ID) {
        std::unique_ptr<TVexaItemList> L;
        if (Kind == itNote)
            L = std::make_unique<TNoteList>(*Main);
        else
            L = std::make_unique<TContactList>(*Main);
        L->Load(QString::number(ID));
        return L->Count() == 1;
    }
    TGlobalSearchFrm* FindDeleted(const QString& Text) {
        TGlobalSearchFrm* F = Open();
        // The box has to be ticked before the search runs, or the trashed items would not be
        // listed.
        F->InclDeletedCB->setChecked(true);
        Find(F, Text);
        return F;
    }
    // Gives the item now behind the row with this subject, or nullptr. Tests call it again after a
    // restore instead of keeping an earlier pointer, since the row's item may have been replaced.
    static TVexaItem* Row(TGlobalSearchFrm* F, const QString& Subject) {
        for (TVexaItem* I : F->ResultItems())
            if (I->Subject() == Subject) return I;
        return nullptr;
    }
};

TEST_F(GlobalSearchRestoreTest, aNoteWhoseTreeIsGoneAsksForATreeAndOthersAskNothing) {
    const qint64 Kept = TrashedNote(QStringLiteral("zeta kept"));
    const qint32 Gone = NewTree(QStringLiteral("Old"));
    const qint64 Lost = TrashedNote(QStringLiteral("zeta lost"), Gone);
    // The tree is removed after its note went to the trash, which leaves the note pointing to a
    // tree that no longer exists.
    Exec(QStringLiteral("delete from NOTETREEEDITVIEW where IDNOTETREE=%1").arg(Gone));
    const qint32 Target = NewTree(QStringLiteral("New home"));

    TGlobalSearchFrm* F = FindDeleted(QStringLiteral("zeta"));
    ASSERT_EQ(F->ResultCount(), 2);
    Select(F, {QStringLiteral("zeta kept")});
    EXPECT_TRUE(F->NoteTreesExist());
    EXPECT_EQ(F->SelectedDeletedIDs(), QString::number(Kept));
    // The kinds form a bit mask with one bit per item type, so a selection of notes alone has just
    // the bit of itNote set.
    EXPECT_EQ(F->SelectedDeletedTypes(), 1u << int(itNote));
    // The tree picker, should it come: it records in which restore it came.
    auto Phase = std::make_shared<int>(1);
    auto AskedIn = std::make_shared<int>(0);
    // Armed before the first restore, where the picker must not come. AskedIn notes the phase in
    // which it does: 1 would mean that the note with an existing tree was asked about too.
    auto Chosen = Once<TSelTreeDialog>([Phase, AskedIn](TSelTreeDialog* D) {
        *AskedIn = *Phase;
        // The row is found by its text, so the order of the trees in the picker does not matter.
        for (int i = 0; i < D->TreesLB()->count(); ++i)
            if (D->TreesLB()->item(i)->text() == QStringLiteral("New home")) D->TreesLB()->setCurrentRow(i);
        D->OKBtn->click();
    });
    F->RestoreMIClick();
    EXPECT_TRUE(Live(itNote, Kept));
    TVexaItem* KeptRow = Row(F, QStringLiteral("zeta kept"));
    ASSERT_NE(KeptRow, nullptr) << "the row stays";
    EXPECT_FALSE(F->IsDeletedResult(KeptRow)) << "and shows the live note";

    *Phase = 2;
    Select(F, {QStringLiteral("zeta lost")});
    // The selected note's tree is gone, which is what makes the restore ask for one.
    EXPECT_FALSE(F->NoteTreesExist());
    F->RestoreMIClick();
    EXPECT_TRUE(*Chosen);
    EXPECT_EQ(*AskedIn, 2) << "asked only for the note whose tree is gone";
    TNoteList L(*Main);
    L.Load(QString::number(Lost));
    ASSERT_EQ(L.Count(), 1);
    // The note does not merely come back: it lies in the tree that was picked.
    EXPECT_EQ(L[0]->idTree(), Target);
}

// One deleted and one live item are selected together, so the command must pick out the deleted
// one by itself.
TEST_F(GlobalSearchRestoreTest, aMixedSelectionRestoresOnlyTheDeletedContactAndKeepsBothRows) {
    const qint64 Contact = TrashedContact(QStringLiteral("omega ann"));
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("omega meeting"), TDateTime::EncodeDate(2026, 5, 1));
    TGlobalSearchFrm* F = FindDeleted(QStringLiteral("omega"));
    ASSERT_EQ(F->ResultCount(), 2);
    Select(F, {QStringLiteral("omega ann"), QStringLiteral("omega meeting")});
    EXPECT_EQ(F->SelectedDeletedIDs(), QString::number(Contact));
    // The popup handler decides which menu entries show, so it is called by hand before each look
    // at RestoreMI.
    F->ResultsPMPopup();
    EXPECT_TRUE(F->RestoreMI->isVisible());
    F->RestoreMIClick();
    EXPECT_TRUE(Live(itContact, Contact));
    EXPECT_EQ(F->ResultCount(), 2);
    ASSERT_NE(Row(F, QStringLiteral("omega ann")), nullptr);
    EXPECT_FALSE(F->IsDeletedResult(Row(F, QStringLiteral("omega ann"))));
    // The restore leaves no row selected, so the next check has to select anew.
    EXPECT_TRUE(F->ResultVT->selectionModel()->selectedRows().isEmpty());
    Select(F, {QStringLiteral("omega meeting")});
    F->ResultsPMPopup();
    EXPECT_FALSE(F->RestoreMI->isVisible()) << "a live item has nothing to restore";
}

// Contacts are restored before the notes ask for their tree, so cancelling the question stops the
// notes but leaves the contact restored.
TEST_F(GlobalSearchRestoreTest, cancellingTheTreeKeepsTheContactsRestoredBeforeIt) {
    const qint32 Gone = NewTree(QStringLiteral("Old"));
    const qint64 Note = TrashedNote(QStringLiteral("sigma note"), Gone);
    Exec(QStringLiteral("delete from NOTETREEEDITVIEW where IDNOTETREE=%1").arg(Gone));
    const qint64 Contact = TrashedContact(QStringLiteral("sigma bob"));
    TGlobalSearchFrm* F = FindDeleted(QStringLiteral("sigma"));
    ASSERT_EQ(F->ResultCount(), 2);
    Select(F, {QStringLiteral("sigma note"), QStringLiteral("sigma bob")});
    auto Cancelled = Once<TSelTreeDialog>([](TSelTreeDialog* D) { D->CancelBtn->click(); });
    F->RestoreMIClick();
    EXPECT_TRUE(*Cancelled);
    EXPECT_TRUE(Live(itContact, Contact));
    EXPECT_FALSE(Live(itNote, Note));
    // Both rows stay listed, the restored contact as well as the note that is still in the trash.
    EXPECT_EQ(F->ResultCount(), 2);
}

// The same case as for a note without its tree, but with to-do lists and their own picker.
TEST_F(GlobalSearchRestoreTest, aToDoWhoseListIsGoneGoesIntoTheChosenList) {
    const qint32 Gone = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (%1, 1, -1, -1, 'Old')")
             .arg(Gone));
    TToDoList L(*Main);
    TToDo* T = L.AddNew();
    T->SetTitle(QStringLiteral("tau call"));
    T->SetidList(Gone);
    T->Store(false);
    const qint64 ID = T->idItem();
    L.DeleteItem(T, true, false);
    // The order matters: the to-do is stored in the list and trashed while the list exists, and
    // the list is deleted last.
    Exec(QStringLiteral("delete from ToDoListEditView where idToDoList=%1").arg(Gone));
    const qint32 Target = qint32(NewItemID(itToDoList));
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (%1, 1, -1, -1, 'Errands')")
             .arg(Target));
    TGlobalSearchFrm* F = FindDeleted(QStringLiteral("tau"));
    ASSERT_EQ(F->ResultCount(), 1);
    Select(F, {QStringLiteral("tau call")});
    EXPECT_FALSE(F->ToDoListsExist());
    auto Chosen = Once<TSelListDialog>([](TSelListDialog* D) {
        for (int i = 0; i < D->ListsLB()->count(); ++i)
            if (D->ListsLB()->item(i)->text() == QStringLiteral("Errands")) D->ListsLB()->setCurrentRow(i);
        D->OKBtn->click();
    });
    F->RestoreMIClick();
    EXPECT_TRUE(*Chosen);
    TToDoList Back(*Main);
    Back.Load(QString::number(ID));
    ASSERT_EQ(Back.Count(), 1);
    // Shows that the to-do was moved to the picked list and did not keep the id of the deleted
    // one.
    EXPECT_EQ(static_cast<TToDo*>(Back[0])->idList(), Target);
}

// ---- Send by mail ----------------------------------------------------------------------

// Mail results are unsaved notes standing in for messages; their files
// and forwards are recorded.
class TSendMail : public TGlobalSearchMail {
public:
    explicit TSendMail(TDB& DB) : Items(DB) {}
    TNoteList Items;
    std::vector<TGlobalSearchAccount> AccountList;
    // Ordered by message id, so FolderMessages lists the messages in the same order on every run.
    std::map<qint64, TGlobalSearchMessage> Messages;
    QStringList Forwards;
    // Set to false to play a program in which no composer accepts the forward.
    bool TakeForward = true;
    std::vector<TGlobalSearchAccount> Accounts(TDB&) override { return AccountList; }
    std::vector<TGlobalSearchMessage> FolderMessages(TDB&, qint64 idFolder) override {
        std::vector<TGlobalSearchMessage> R;
        for (const auto& [ID, M] : Messages)
            if (M.idFolder == idFolder) R.push_back(M);
        return R;
    }
    // Editable texts (subject, HTML body) by message id; Stored the ids stored.
    std::map<qint64, std::pair<QString, QString>> Editable;
    QList<qint64> Stored;
    bool EditableTexts(TVexaItem& Message, QString& Subject, QString& Body, bool& IsHTML) override {
        auto It = Editable.find(Message.idItem());
        // A message without an entry in Editable counts as having no texts to edit.
        if (It == Editable.end()) return false;
        Subject = It->second.first;
        Body = It->second.second;
        IsHTML = true;
        return true;
    }
    void SetEditableTexts(TVexaItem& Message, const QString& Subject, const QString& Body) override {
        // The new texts replace the entry in the map, where a test can read the outcome of a
        // replacement.
        Editable[Message.idItem()] = {Subject, Body};
    }
    void StoreMessage(TDB&, TVexaItem& Message) override { Stored << Message.idItem(); }
    TVexaItem* LoadResult(TDB&, qint64 ID) override { return Items.FindItem(ID); }
    void ClearResults() override {}
    QString BodyHTML(TDB&, qint64) override { return {}; }
    void SetBodyHTML(TDB&, qint64, const QString&) override {}
    void SearchOnServer(qint64, qint64, const TServerSearchList&,
                        std::function<void(const QString&)>) override {}
    bool SearchRunning() override { return false; }
    void CancelSearches() override {}
    void DeleteMessages(TDB&, const QList<qint64>&, bool) override {}
    // The id list may name items of any kind. Ids that are not messages are skipped, just as the
    // sending code expects when it passes a mixed selection. The 9 is the account that SetUp
    // creates.
    std::vector<TGlobalSearchMessageFile> MessageFiles(TDB&, const QString& IDs) override {
        std::vector<TGlobalSearchMessageFile> R;
        for (const QString& S : IDs.split(u',')) {
            auto It = Messages.find(S.toLongLong());
            if (It != Messages.end())
                R.push_back({It->first, 9, It->second.Subject, "MIME of " + It->second.Subject.toUtf8()});
        }
        return R;
    }
    bool OpenMessageEditor(qint64 idAccount, qint64 idIdentity, qint64 idMessage, qint64 idSecond,
                           int ReplyType, const QString& Params) override {
        // The six arguments are joined by blanks. Empty Params leave a blank at the end, which the
        // expected text in the test has too.
        Forwards << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(idAccount)
                        .arg(idIdentity)
                        .arg(idMessage)
                        .arg(idSecond)
                        .arg(ReplyType)
                        .arg(Params);
        return TakeForward;
    }
};

// Puts recording fakes at each exit of the sending: Mail->Forwards for the message editor,
// Composed for the composer and Desktop for the desktop's mail program. A test tells by the list
// that grew which way the items went.
class GlobalSearchSendTest : public GlobalSearchCommandsTest {
protected:
    // The mail accounts as the module asks them.
    vexatest::TMailAccountsShellFake MailAccountsShell;
    void SetUp() override {
        GlobalSearchCommandsTest::SetUp();
        auto M = std::make_unique<TSendMail>(*Main);
        // The raw pointer is taken before ownership moves on; it stays usable until TearDown
        // passes nullptr to SetGlobalSearchMail.
        Mail = M.get();
        SetGlobalSearchMail(std::move(M));
        Mail->AccountList = {{9, QStringLiteral("Work"), 0, {{91, QStringLiteral("Inbox"), QString(), 0}}}};
        // An id other than 0 counts as having an account, which leads the sending to the composer.
        // A test that wants the desktop's mail program returns 0 instead.
        MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(9); };
        Exports = std::make_unique<vexatest::TExportShellFake>();
        // The fake writers put the number of items into the file, so a test can see from its bytes
        // that several events share one calendar file.
        Exports->OnEventsToICalStream = [](TTaskList& L, QIODevice& D) {
            D.write("BEGIN:VCALENDAR " + QByteArray::number(L.Count()));
        };
        Exports->OnToDosToICalStream = [](TToDoList& L, QIODevice& D) {
            D.write("BEGIN:VTODO " + QByteArray::number(L.Count()));
        };
        // One file per contact, named after it, but without contents: the tests look at the names
        // alone.
        Exports->OnContactsToVCardAttachments = [](TContactView& View, TAttachmentList& A) {
            for (qsizetype i = 0; i < View.Contacts().Count(); ++i)
                A.AddNew()->SetFileName(View.Contacts()[i]->Subject() + QStringLiteral(".vcf"));
            return int(View.Contacts().Count());
        };
        Program = std::make_unique<vexatest::TProgramShellFake>();
        Program->OnSendMailMessage = [this](const QString& Subject, const QString& Body, TAttachmentList*) {
            Desktop << Subject + u'|' + Body;
            return true;
        };
        // Returning true means that the message was taken, so the sending stops there and Desktop
        // stays empty.
        SetNewMessageHandler([this](const TNewMessage& M) {
            Composed.push_back(M);
            return true;
        });
    }
    void TearDown() override {
        SetNewMessageHandler(nullptr);
        Program.reset();
        Exports.reset();
        // The window goes before the mail fake, because the fake's Items own the notes that
        // LoadResult hands out as results. Pending events are run in between, while the fake still
        // exists.
        TGlobalSearchFrm::FreeGlobalSearch();
        QApplication::processEvents();
        SetGlobalSearchMail(nullptr);
        GlobalSearchCommandsTest::TearDown();
    }
    // A message result: an unsaved note of the fake's list.
    qint64 Message(const QString& Subject, qint64 Folder = 91) {
        // The note is not stored, so loading notes from the database does not find it. It counts
        // as a message alone and not as a note as well.
        TNote* N = Mail->Items.AddNew();
        N->SetTitle(Subject);
        TGlobalSearchMessage M;
        M.ID = N->idItem();
        M.idFolder = Folder;
        M.Subject = Subject;
        M.Created = M.LastChanged = TDateTime::Now();
        Mail->Messages[M.ID] = M;
        return M.ID;
    }
    TGlobalSearchFrm* Listed(const QString& Text, const QStringList& Selected) {
        TGlobalSearchFrm* F = Open();
        Find(F, Text);
        Select(F, Selected);
        return F;
    }
    // The bare names in the order of the files, for comparing them without their contents.
    static QStringList FileNames(const TNewMessage& M) {
        QStringList R;
        for (const TMailFile& File : M.Files)
            R << File.FileName;
        return R;
    }
    std::unique_ptr<vexatest::TProgramShellFake> Program;
    std::unique_ptr<vexatest::TExportShellFake> Exports;
    TSendMail* Mail = nullptr;
    std::vector<TNewMessage> Composed;
    QStringList Desktop;
};

TEST_F(GlobalSearchSendTest, oneMessageIsForwardedAndWithANoteItGoesAsItsFile) {
    // The subject holds a colon, a slash and a question mark, so the name of its file depends on
    // ValidFileName.
    const qint64 ID = Message(QStringLiteral("kappa: a/b?"));
    NewNote(QStringLiteral("kappa note"), QStringLiteral("page text"));
    TGlobalSearchFrm* F = Listed(QStringLiteral("kappa"), {QStringLiteral("kappa: a/b?")});
    ASSERT_EQ(F->ResultCount(), 2);
    F->ResultsPMPopup();
    EXPECT_TRUE(F->SendMailMI->isEnabled());
    F->SendMailMIClick();
    ASSERT_EQ(Mail->Forwards.size(), 1);
    // Account 9, no particular identity (-1), the message's id, no second message, the forward
    // type and empty parameters.
    EXPECT_EQ(Mail->Forwards[0], QStringLiteral("9 -1 %1 0 3 ").arg(ID));
    EXPECT_TRUE(Composed.empty());

    Select(F, {QStringLiteral("kappa: a/b?"), QStringLiteral("kappa note")});
    F->SendMailMIClick();
    // Still the one forward from before: with two items selected the editor is not asked again.
    EXPECT_EQ(Mail->Forwards.size(), 1);
    ASSERT_EQ(Composed.size(), 1u);
    const TNewMessage& M = Composed[0];
    // Two items make N = 2, so the note's subject is dropped.
    EXPECT_TRUE(M.Subject.isEmpty());
    ASSERT_EQ(M.Files.size(), 1);
    EXPECT_EQ(M.Files[0].FileName, ValidFileName(QStringLiteral("kappa: a/b?")) + QStringLiteral(".eml"));
    EXPECT_FALSE(M.Files[0].FileName.contains(u'/'));
    EXPECT_EQ(M.Files[0].Data, QByteArray("MIME of kappa: a/b?"));
    // The message adds a file but no text, so one section remains and no heading is needed.
    EXPECT_FALSE(M.Body.contains(QStringLiteral("+++++"))) << "one text, no heading";
    EXPECT_TRUE(M.Body.startsWith(QStringLiteral("kappa note"))) << M.Body.toStdString();
    EXPECT_TRUE(M.Body.contains(QStringLiteral("page text")));

    // No composer takes the forward: the message goes as its file.
    Mail->TakeForward = false;
    Select(F, {QStringLiteral("kappa: a/b?")});
    F->SendMailMIClick();
    ASSERT_EQ(Composed.size(), 2u);
    // The same single message as at the start, but now refused by the editor: the .eml attached
    // beforehand is what the composer gets.
    EXPECT_EQ(FileNames(Composed[1]).size(), 1);
}

TEST_F(GlobalSearchSendTest, eventsAndContactsGoAsFilesWithHeadedSectionsAndEscapedTexts) {
    TTaskList Events(*Main);
    TTask* One = NewEvent(Events, QStringLiteral("lambda one"), TDateTime::EncodeDate(2026, 6, 1));
    // The text looks like markup on purpose: it must reach an HTML body escaped and a plain body
    // unchanged.
    One->SetText(QStringLiteral("a < b & <b>c</b>"));
    One->Store(false);
    NewEvent(Events, QStringLiteral("lambda two"), TDateTime::EncodeDate(2026, 6, 2));
    NewContact(QStringLiteral("lambda ann"));
    NewContact(QStringLiteral("lambda bob"));
    TGlobalSearchFrm* F =
        Listed(QStringLiteral("lambda"), {QStringLiteral("lambda one"), QStringLiteral("lambda two"),
                                          QStringLiteral("lambda ann"), QStringLiteral("lambda bob")});
    ASSERT_EQ(F->ResultCount(), 4);
    F->SendMailMIClick();
    ASSERT_EQ(Composed.size(), 1u);
    const TNewMessage& M = Composed[0];
    EXPECT_TRUE(M.Subject.isEmpty());
    QStringList Files = FileNames(M);
    // Sorted, so the test does not depend on the order in which the kinds are attached.
    Files.sort();
    EXPECT_EQ(Files.join(u','), QStringLiteral("Calendar.ics,lambda ann.vcf,lambda bob.vcf"));
    for (const TMailFile& File : M.Files)
        if (File.FileName == QStringLiteral("Calendar.ics"))
            EXPECT_EQ(File.Data, QByteArray("BEGIN:VCALENDAR 2"));
    // The first section has nothing before its heading. A later one follows three line breaks,
    // which is why the contacts' text below starts with <br><br><br>.
    const QString Events0 =
        QStringLiteral("+++++ ") + GetLangStrItem(2409, 0) + QStringLiteral(" +++++<br><br>");
    const QString Contacts =
        QStringLiteral("<br><br><br>+++++ ") + GetLangStrItem(2409, 3) + QStringLiteral(" +++++<br><br>");
    // The events come first, as their text has the lowest index; the contacts' section follows at
    // index 3.
    EXPECT_TRUE(M.Body.startsWith(Events0)) << M.Body.toStdString();
    EXPECT_TRUE(M.Body.contains(Contacts)) << M.Body.toStdString();
    EXPECT_LT(M.Body.indexOf(QStringLiteral("lambda one")), M.Body.indexOf(Contacts));
    // The angle brackets and the ampersand typed by the user appear as entities, so the composer
    // shows them instead of reading them as tags.
    EXPECT_TRUE(M.Body.contains(QStringLiteral("a &lt; b &amp; &lt;b&gt;c&lt;/b&gt;")))
        << M.Body.toStdString();
    EXPECT_FALSE(M.Body.contains(QStringLiteral("<b>c")));

    // Without an account the desktop's mail program gets the plain texts.
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(0); };
    Select(F, {QStringLiteral("lambda one")});
    F->SendMailMIClick();
    ASSERT_EQ(Desktop.size(), 1);
    // A single event is left selected, so its subject survives and there is one section without a
    // heading.
    EXPECT_TRUE(Desktop[0].startsWith(QStringLiteral("lambda one|"))) << "one item gives its subject";
    EXPECT_TRUE(Desktop[0].contains(QStringLiteral("a < b & <b>c</b>")));
    EXPECT_FALSE(Desktop[0].contains(QStringLiteral("+++++")));
}

// The group is listed and selected, but loading the contacts by id does not yield it. The count
// therefore stays at 1, and the event's subject is kept.
TEST_F(GlobalSearchSendTest, aContactGroupAddsNothingAndOneEventGivesItsSubject) {
    TContactList Groups(*Main, true);
    TContact* G = Groups.AddNew();
    G->SetFieldByID(80, QStringLiteral("pi group"));
    Groups.Store(false);
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("pi party"), TDateTime::EncodeDate(2026, 7, 1));
    TGlobalSearchFrm* F =
        Listed(QStringLiteral("pi "), {QStringLiteral("pi group"), QStringLiteral("pi party")});
    ASSERT_EQ(F->ResultCount(), 2);
    F->SendMailMIClick();
    ASSERT_EQ(Composed.size(), 1u);
    EXPECT_EQ(Composed[0].Subject, QStringLiteral("pi party"));
    // The calendar file is the sole attachment: the group gives no vCard either.
    EXPECT_EQ(FileNames(Composed[0]), QStringList{QStringLiteral("Calendar.ics")});
    EXPECT_FALSE(Composed[0].Body.contains(QStringLiteral("pi group")));
    EXPECT_FALSE(Composed[0].Body.contains(QStringLiteral("+++++")));
}

TEST_F(GlobalSearchSendTest, passwordsNeverReachTheComposer) {
    TPassEntryList Passes(*Main);
    TPassEntry* P = Passes.AddNew();
    P->SetFieldByID(801, QStringLiteral("mu bank"));
    P->SetFieldByID(802, QStringLiteral("anna"));
    // Field 803 is masked by its id, while 802 goes out readable; the checks below cover both.
    P->SetFieldByID(803, QStringLiteral("s3cret!"));
    Passes.Store(false);
    // Without the iCalendar writer the events go without their file.
    Exports.reset();
    TTaskList Events(*Main);
    NewEvent(Events, QStringLiteral("mu meeting"), TDateTime::EncodeDate(2026, 6, 1));
    TGlobalSearchFrm* F =
        Listed(QStringLiteral("mu "), {QStringLiteral("mu bank"), QStringLiteral("mu meeting")});
    ASSERT_EQ(F->ResultCount(), 2);
    F->SendMailMIClick();
    ASSERT_EQ(Composed.size(), 1u);
    const TNewMessage& M = Composed[0];
    EXPECT_FALSE(M.Body.contains(QStringLiteral("s3cret"))) << M.Body.toStdString();
    EXPECT_TRUE(M.Body.contains(QStringLiteral("********")));
    EXPECT_TRUE(M.Body.contains(QStringLiteral("anna")));
    // Events and password entries are two kinds with text, so both get headings; the entries use
    // the last name, index 5.
    EXPECT_TRUE(M.Body.contains(QStringLiteral("+++++ ") + GetLangStrItem(2409, 5)));
    // The calendar would have been the one file, and with no writer installed it is left out while
    // the event's text still goes.
    EXPECT_TRUE(M.Files.isEmpty());
}

// A mail module window that records the window messages posted to it.
class TMailWindowRecorder : public TSyncForm {
public:
    // Kept in order of arrival, because the test compares the sequence and not just the presence
    // of the two types.
    QList<int> Posted;
    bool event(QEvent* E) override {
        if (E->type() == QEvent::Type(1034) || E->type() == QEvent::Type(1035)) Posted << int(E->type());
        // The event is passed on after it was noted, so the window behaves as usual.
        return TSyncForm::event(E);
    }
};

TEST_F(GlobalSearchSendTest, draftsAreReplacedAndStoredAndTheMailWindowReloads) {
    TGlobalSearchFolder Drafts{92, QStringLiteral("Drafts"), QString(), 0};
    // The flag is what lets a replace search list the folder's messages; the name "Drafts" alone
    // plays no part in this fake.
    Drafts.IsDrafts = true;
    Mail->AccountList[0].Folders.push_back(Drafts);
    const qint64 Draft = Message(QStringLiteral("nu draft"), 92);
    const qint64 Inbox = Message(QStringLiteral("nu inbox"), 91);
    // Both messages have editable texts, so the one in the inbox can be missing from the results
    // only because of its folder.
    Mail->Editable[Draft] = {QStringLiteral("nu draft"), QStringLiteral("<p>nu <b>body</b></p>")};
    Mail->Editable[Inbox] = {QStringLiteral("nu inbox"), QStringLiteral("<p>nu</p>")};
    auto Shell = std::make_unique<TMainForm>();
    // The main window brings a connection of its own; the test's stays in use.
    SetMainDatabase(Main.get());
    TMailWindowRecorder Window;
    // The form is entered by plain pointer to a local object, so that the main window takes the
    // recorder for its mail module.
    Shell->FForms[vmMail] = &Window;
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(2);
    F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smMail)));
    F->SearchInCB->setCurrentIndex(0);
    F->SearchForCB->setEditText(QStringLiteral("nu"));
    F->ReplaceToCB->setEditText(QStringLiteral("xi"));
    F->ReplaceBtnClick();
    ASSERT_EQ(F->ResultCount(), 1) << "only drafts and templates are listed";
    EXPECT_EQ(F->ResultItems().front()->idItem(), Draft);
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK);
    F->CommitChangesBtnClick(false);
    ASSERT_EQ(Answers.Calls().size(), 2);
    EXPECT_EQ(Answers.Calls()[1].Text, QStringLiteral("Items changed: 1"));
    EXPECT_EQ(Mail->Stored, QList<qint64>{Draft});
    EXPECT_EQ(Mail->Editable[Draft].first, QStringLiteral("xi draft"));
    // The word is replaced inside the HTML text, and the tags around it stay as they were.
    EXPECT_EQ(Mail->Editable[Draft].second, QStringLiteral("<p>xi <b>body</b></p>"));
    EXPECT_EQ(Mail->Editable[Inbox].first, QStringLiteral("nu inbox"));
    // The messages to the mail window are posted, not sent, so they arrive when the event queue
    // runs.
    QApplication::processEvents();
    // One of each type, 1035 before 1034, although both a subject and a body were changed.
    EXPECT_EQ(Window.Posted, (QList<int>{1035, 1034}));
    // The mark that mail was changed is taken back, so a later commit starts without it.
    EXPECT_FALSE(F->FMailAffected);
    // Window is declared after Shell and so destroyed first. Without this line the main window
    // would be left with a pointer to a dead form during its own destruction.
    Shell->FForms[vmMail] = nullptr;
}

} // namespace
