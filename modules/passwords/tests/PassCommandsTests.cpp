// The passwords window's commands over an embedded database: editing and
// deleting a selection, the access toggle, the mail text, entries and
// groups copied, cut and pasted (renames, kept ids, group members), and the
// details pane's key and resize handling.
#include "modules/passwords/tests/PassFrmFixture.h"
#include "modules/passwords/PassDetails.h"

#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/passwords/PassGroupsTree.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "testing/ProgramShellFake.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "testing/TestSupport.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// The fixture shared by the window tests here. It lays prompt texts, an enabled trash and an empty
// clipboard over PassFrmTest, and its helpers drive the open form by title. The Stored helpers
// read a freshly loaded list instead of the form's model, so a test compares what was really
// written with what the window shows.
class PassCommandsTest : public vexapasstest::PassFrmTest {
protected:
    void SetUp() override {
        PassFrmTest::SetUp();
        // The delete tests compare these texts with the prompts they catch: 6804 is the plain
        // question, 245 the one for a selection with some read-only entries, 215 the notice when
        // nothing can be deleted.
        SetLangTexts({{6801, QStringLiteral("All")}, {114, QStringLiteral("Copy")}, {82, QStringLiteral("Confirm")},
                      {81, QStringLiteral("Warning")}, {215, QStringLiteral("None can go")},
                      {245, QStringLiteral("Delete the others?")}, {6804, QStringLiteral("Delete the entries?")}});
        // With the trash on, a plain delete only marks an entry and keeps its row. The delete,
        // undo and cut tests depend on that.
        Settings::Trash::Enabled = true;
        // The clipboard outlives a single test, so it is emptied here and again in TearDown;
        // otherwise a paste could pick up entries copied by the test before.
        ClearClipboard();
    }
    void TearDown() override {
        // The hook and the message handler are not members of the fixture and hold lambdas that
        // capture a test's locals by reference. They must go before another test could call them.
        TPasswordsForm::OpenLinkHook = nullptr;
        SetNewMessageHandler(nullptr);
        Settings::Trash::Enabled.Reset();
        ClearClipboard();
        PassFrmTest::TearDown();
    }
    // The entries list (or groups tree) takes the keyboard focus.
    void FocusTree(QWidget* Tree) {
        // Focus arrives through the event loop, so the helper activates the window first and then
        // waits up to five seconds. Command updates such as EditUpdate look at the focus and would
        // answer wrongly if a test went on too early.
        QApplication::setActiveWindow(Form.get());
        Form->activateWindow();
        Tree->setFocus();
        ASSERT_TRUE(WaitFor([&] { return Tree->hasFocus(); }, 5000));
    }
    void SelectTitles(const QStringList& titles) {
        // Starts from an empty selection and adds one row per title, so the result does not depend
        // on what was selected before. The list of titles must not be empty, since its first one
        // becomes the current row.
        auto* sel = Form->PassEntriesVT->selectionModel();
        sel->clearSelection();
        for (const QString& t : titles) {
            const int row = RowOfTitle(t);
            // A title that is not listed gives a negative row. The assertion then leaves this
            // helper only; the calling test goes on with the failure recorded.
            ASSERT_GE(row, 0) << t.toStdString();
            sel->select(Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // NoUpdate moves the current row without touching the selection. A plain change of the
        // current index could reduce a selection of several rows to one.
        sel->setCurrentIndex(Model().index(RowOfTitle(titles.first()), 0), QItemSelectionModel::NoUpdate);
    }
    // Live entries of the database by title.
    QStringList StoredTitles() {
        // The titles are sorted, so a comparison does not depend on the load order, and equal
        // titles stay in the list as separate items.
        TPassEntryList list(*DB);
        list.LoadAll();
        QStringList titles;
        for (qsizetype i = 0; i < list.Count(); ++i) titles << list.Get(i)->GetFieldByID(801);
        titles.sort();
        return titles;
    }
    // Gives the id of the first live entry with the title, or 0 when there is none. Tests
    // therefore check for 0 before they trust a difference between two ids.
    qint64 StoredIDOf(const QString& title) {
        TPassEntryList list(*DB);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(801) == title) return list.Get(i)->idItem();
        return 0;
    }
};

// The limit is tested from both sides: fifteen selected entries can be edited, the sixteenth turns
// the command off. The titles are padded to two digits, E00 to E15.
TEST_F(PassCommandsTest, editNeedsTheFocusAndAtMostFifteenSelectedEntries) {
    QStringList titles;
    for (int i = 0; i < 16; ++i) {
        titles << QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        NewEntry(titles.last());
    }
    Open(16);
    SelectTitles(titles.mid(0, 15));
    // Fifteen entries are within the limit, so at this point only the missing focus can keep the
    // command off.
    EXPECT_FALSE(Form->EditUpdate()) << "the list does not have the focus";
    FocusTree(Form->PassEntriesVT);
    EXPECT_TRUE(Form->EditUpdate());
    int opened = 0;
    // The hook counts the entries handed over for editing: one click on a selection of fifteen
    // must call it fifteen times.
    TPasswordsForm::OnOpenEntry = [&](TPasswordsForm&, TPassEntry*, bool) { ++opened; };
    Form->EditMIClick();
    EXPECT_EQ(opened, 15);
    SelectTitles(titles);
    EXPECT_FALSE(Form->EditUpdate());
    // The action's enabled state is refreshed by this call, so it has to run before isEnabled is
    // read.
    Form->UpdateCommandActions();
    EXPECT_FALSE(Form->EditAction->isEnabled());
    // The hook is static and captures the local counter, and this fixture's TearDown does not
    // clear it, so the test does so itself.
    TPasswordsForm::OnOpenEntry = nullptr;
}

TEST_F(PassCommandsTest, deleteGoesToTheTrashAndForGoodWithShift) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    const qint64 b = NewEntry(QStringLiteral("B"));
    Open(2);
    FocusTree(Form->PassEntriesVT);
    TPromptAnswerer answers;
    // Both kinds of delete ask first, so two answers are queued before the first click; the call
    // count below shows that both were used.
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDYES);
    SelectTitles({QStringLiteral("A")});
    Form->DeleteMIClick(false);
    // In the trash means marked as deleted with the row still present, which is why both checks
    // are needed. The delete with Shift below must leave no row at all.
    EXPECT_TRUE(IsItemDeleted(*DB, a));
    EXPECT_TRUE(ItemExists(*DB, a));
    SelectTitles({QStringLiteral("B")});
    Form->DeleteMIClick(true);
    EXPECT_FALSE(ItemExists(*DB, b));
    ASSERT_EQ(answers.Calls().size(), 2u);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Delete the entries?"));
    EXPECT_TRUE(Titles().isEmpty());
}

// One case of the delete and undo test. The name becomes the last part of the test's name, so it
// may hold only letters, digits and underscores.
struct TPassDeleteCase {
    const char* Name;
    // Decides whether a second entry is there to take the focus once the first is deleted, and
    // with that whether the details pane has something to show.
    bool WithNeighbour;
};

// Joins the window fixture with the case parameter, so each case gets a form and a database set up
// anew.
class PassDeleteUndoTest : public PassCommandsTest, public ::testing::WithParamInterface<TPassDeleteCase> {};

// Follows one entry through deletion and undo with real key presses, so the routing of Delete and
// Ctrl+Z from the list is tested along with the commands.
TEST_P(PassDeleteUndoTest, aDeletedEntryLeavesThePaneAndCtrlZBringsItBack) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    if (GetParam().WithNeighbour) NewEntry(QStringLiteral("Mail"), QStringLiteral("bob"));
    const int count = GetParam().WithNeighbour ? 2 : 1;
    Open(count);
    FocusTree(Form->PassEntriesVT);
    FocusRow(RowOfTitle(QStringLiteral("Bank")));
    // The pane is filled directly instead of waiting for the focus change to do it. The test has
    // to start with the entry on show, or its disappearance would prove nothing.
    Form->FDetails->ShowPassEntry(true);
    ASSERT_EQ(Form->FDetails->FPassNewLblText, QStringLiteral("Bank"));
    {
        // The answerer lives only for this block, so its single expected call belongs to the
        // Delete key and not to the undo further down.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        QTest::keyClick(Form->PassEntriesVT, Qt::Key_Delete);
        ASSERT_EQ(answers.Calls().size(), 1u);
    }
    ASSERT_TRUE(IsItemDeleted(*DB, bank));
    // Lets the events queued by the delete run, so the pane can follow the new focus before the
    // wait starts to look at it.
    QApplication::processEvents();
    // The pane shows the entry that took the focus, or nothing: never the deleted one.
    ASSERT_TRUE(WaitFor([&] { return Form->FDetails->FPassNewLblText != QStringLiteral("Bank"); }, 5000))
        << Form->FDetails->FPassNewLblText.toStdString();
    // With a neighbour the label must read Mail; without one it must be empty and the panel
    // hidden.
    EXPECT_EQ(Form->FDetails->FPassNewLblText, GetParam().WithNeighbour ? QStringLiteral("Mail") : QString());
    if (!GetParam().WithNeighbour) EXPECT_FALSE(Form->FDetails->PassNewPnl->isVisible());
    // The list keeps the keyboard, so Ctrl+Z reaches the module's undo.
    EXPECT_TRUE(Form->PassEntriesVT->hasFocus());
    // Refreshes the action states after the delete, as UndoAction would otherwise still show the
    // state from before it.
    Form->UpdateCommandActions();
    EXPECT_TRUE(Form->UndoAction->isEnabled());
    QTest::keyClick(Form->PassEntriesVT, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(IsItemDeleted(*DB, bank));
    // The database is checked at once, but the list takes the entry back through the event loop,
    // so the row is waited for.
    ASSERT_TRUE(WaitFor([&] { return RowOfTitle(QStringLiteral("Bank")) >= 0; }, 5000));
}

// Runs the test once per case; the lambda turns the case's own name into the suffix shown in the
// results instead of a plain number.
INSTANTIATE_TEST_SUITE_P(Cases, PassDeleteUndoTest,
                         ::testing::Values(TPassDeleteCase{"theOnlyEntry", false}, TPassDeleteCase{"withANeighbour", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PassCommandsTest, aLocalDeleteOverReadOnlyEntriesIsEnabledAndSkipsThem) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    const qint64 r = NewEntry(QStringLiteral("R"));
    {
        // The entry is made read-only and stored before the window opens, so the form loads it
        // with that status.
        TPassEntryList list(*DB);
        list.Load(QString::number(r));
        list.Get(0)->SetStatusReadOnly(true);
        list.Get(0)->Store(false);
    }
    Open(2);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("R"), QStringLiteral("A")});
    // One entry that can be deleted is enough to enable the command; the click itself sorts out
    // the read-only ones.
    EXPECT_TRUE(Form->DeleteUpdate());
    {
        // Only the read-only one selected: nothing can go.
        SelectTitles({QStringLiteral("R")});
        TPromptAnswerer answers;
        // With nothing to delete there is only a notice to confirm, hence OK instead of Yes.
        answers.AnswerButton(IDOK);
        Form->DeleteMIClick(false);
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("None can go"));
    }
    // The refused delete changed nothing, so both entries can be selected again. Agreeing to the
    // question now moves A to the trash and leaves R where it is.
    SelectTitles({QStringLiteral("R"), QStringLiteral("A")});
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    Form->DeleteMIClick(false);
    ASSERT_EQ(answers.Calls().size(), 1u);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Delete the others?"));
    EXPECT_TRUE(IsItemDeleted(*DB, a));
    EXPECT_FALSE(IsItemDeleted(*DB, r));
}

TEST_F(PassCommandsTest, theAccessToggleMakesPrivatePublicAndAnyOtherPrivate) {
    // The fourth argument sets the status. The entry below is made without it and starts as
    // public, which the undo at the end confirms.
    const qint64 p = NewEntry(QStringLiteral("P"), QString(), QString(), isPrivate);
    const qint64 q = NewEntry(QStringLiteral("Q"));
    Open(2);
    // Reads the stored status through a new list, not the form's copy; -1 stands for an entry that
    // could not be loaded.
    const auto statusOf = [&](qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        return list.IsEmpty() ? TItemStatus(-1) : list.Get(0)->GetStatus();
    };
    SelectTitles({QStringLiteral("P")});
    // The toggle shows as checked while the selected entry is private, so its state is refreshed
    // before it is read.
    Form->AccessToggleUpdate();
    EXPECT_TRUE(Form->AccessToggleAction->isChecked());
    Form->AccessToggleExecute();
    EXPECT_EQ(statusOf(p), isPublic);
    SelectTitles({QStringLiteral("Q")});
    Form->AccessToggleExecute();
    EXPECT_EQ(statusOf(q), isPrivate);
    // Both changes are one undo step each.
    ASSERT_TRUE(TPasswordsForm::PassUndoStack->CanUndo());
    // A single undo takes back the latest toggle only: Q returns from private to public.
    TPasswordsForm::PassUndoStack->Undo();
    EXPECT_EQ(statusOf(q), isPublic);
}

TEST_F(PassCommandsTest, theMailTextHidesSecretsOnTheDesktopPathOnly) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(1);
    SelectTitles({QStringLiteral("Bank")});
    QString url;
    // Catches the mailto link that would otherwise be opened, so the test can read the whole
    // message from the address.
    TPasswordsForm::OpenLinkHook = [&](const QString& target) { url = target; };
    Form->SendMailMIClick();
    ASSERT_TRUE(url.startsWith(QStringLiteral("mailto:"))) << url.toStdString();
    const QUrlQuery query(QUrl(url).query());
    // Subject and body are percent-encoded inside the link and must be decoded before they can be
    // compared as text.
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("anna"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("********")));
    // The raw link is searched, not just the decoded body, so the password must not turn up in any
    // other part of the address either.
    EXPECT_FALSE(url.contains(QStringLiteral("s3cr3t")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Bank"));
    // The program's own composer gets the whole text.
    TNewMessage sent;
    // Returning true tells the form that the composer took the message. The link must then stay
    // unopened, and the address is cleared before the second click so that an empty one proves it.
    SetNewMessageHandler([&](const TNewMessage& m) {
        sent = m;
        return true;
    });
    url.clear();
    Form->SendMailMIClick();
    EXPECT_TRUE(url.isEmpty());
    EXPECT_TRUE(sent.Body.contains(QStringLiteral("s3cr3t")));
    EXPECT_EQ(sent.Subject, QStringLiteral("Bank"));
}

TEST_F(PassCommandsTest, aMailedEntryTakesItsFilesToTheComposerAndToTheDesktopMailProgram) {
    const qint64 id = NewEntry(QStringLiteral("Files"), QStringLiteral("anna"));
    vexatest::TempFolder folder;
    // The entry gets two kinds of attachment: a link to a file on disk, which is created here, and
    // one whose content is stored in the database. They must reach the mail in different forms.
    const QString linked = folder.Path() + QStringLiteral("/contract.txt");
    {
        QFile file(linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("signed");
    }
    {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        ASSERT_FALSE(list.IsEmpty());
        TPassEntry* entry = list.Get(0);
        // An attachment given only a full path stays a link. The second one below gets its content
        // through SetAsString and no longer needs a file.
        TAttachment* link = entry->GetAttachments().AddNew();
        link->SetFileName(linked);
        TAttachment* kept = entry->GetAttachments().AddNew();
        kept->SetFileName(QStringLiteral("kept.txt"));
        kept->SetAsString(QStringLiteral("inside"));
        entry->SetModified(true);
        entry->Store(false);
    }
    Open(1);
    SelectTitles({QStringLiteral("Files")});
    TNewMessage sent;
    SetNewMessageHandler([&](const TNewMessage& m) {
        sent = m;
        return true;
    });
    Form->SendMailMIClick();
    ASSERT_EQ(sent.Files.size(), 2);
    // The order in which the files arrive is not part of the test, so the two are told apart by
    // name before they are checked.
    const TMailFile& first = sent.Files[0].FileName == u"kept.txt" ? sent.Files[1] : sent.Files[0];
    const TMailFile& second = sent.Files[0].FileName == u"kept.txt" ? sent.Files[0] : sent.Files[1];
    EXPECT_EQ(first.FileName, QStringLiteral("contract.txt"));
    // A linked file travels as its path with only the last part as the shown name; a stored one
    // has no path and brings its bytes along.
    EXPECT_EQ(first.Path, linked);
    EXPECT_EQ(second.FileName, QStringLiteral("kept.txt"));
    EXPECT_TRUE(second.Path.isEmpty());
    EXPECT_EQ(second.Data, QByteArray("inside"));
    // Without the composer the desktop's mail program gets the files too,
    // with the secrets masked in the text.
    SetNewMessageHandler([](const TNewMessage&) { return false; });
    QString handedBody;
    QStringList handedFiles;
    // The fake stands in for the program shell and records what the desktop's mail program would
    // receive; it is released right after the click.
    auto program = std::make_unique<vexatest::TProgramShellFake>();
    program->OnSendMailMessage = [&](const QString&, const QString& Body, TAttachmentList* Files) {
        handedBody = Body;
        // The list of files may be null, so it is tested in the loop condition. A link is noted as
        // its path, a stored file as name and content, for example kept.txt=inside.
        for (qsizetype i = 0; Files && i < Files->Count(); ++i) {
            TAttachment* a = Files->Get(i);
            handedFiles << (a->IsLink() ? a->FileName() : a->FileName() + u'=' + a->AsString());
        }
        return true;
    };
    Form->SendMailMIClick();
    program.reset();
    EXPECT_FALSE(handedBody.contains(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(handedBody.contains(QStringLiteral("anna")));
    // Sorting puts the absolute path ahead of the name that starts with a k, which is the order of
    // the expected list.
    handedFiles.sort();
    EXPECT_EQ(handedFiles, (QStringList{linked, QStringLiteral("kept.txt=inside")}));
}

TEST_F(PassCommandsTest, pastingIntoTheSameDatabaseRenamesWithTheNextNumber) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(1);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank")});
    Form->CopyMIClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A copy fills several formats at once: the entry data that a paste reads, a hint that marks
    // the content as secret, and plain text for other programs.
    ASSERT_TRUE(data && data->hasFormat(QString::fromLatin1(PassEntryClipboardFormat)));
    EXPECT_EQ(data->data(ClipboardSecretHintFormat), QByteArray("secret"));
    EXPECT_TRUE(GetClipboardText().contains(QStringLiteral("anna")));
    EXPECT_TRUE(Form->PasteUpdate());
    // Both pastes read the same clipboard data. The first finds Bank taken and adds Copy 1; the
    // second finds that taken as well and goes on to Copy 2.
    Form->PasteMIClick();
    Form->PasteMIClick();
    EXPECT_EQ(StoredTitles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Bank (Copy 1)"),
                                           QStringLiteral("Bank (Copy 2)")}));
    const qint64 copy = StoredIDOf(QStringLiteral("Bank (Copy 1)"));
    // A copy in the same database must have an id of its own, as the original still holds the one
    // carried in the data.
    EXPECT_NE(copy, bank);
    EXPECT_NE(copy, 0);
    // The pasted entries are selected in the list.
    TPassEntry* focused = Form->GetFocusedPassEntry();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->GetFieldByID(801).startsWith(QStringLiteral("Bank (Copy")));
}

TEST_F(PassCommandsTest, aPasteIsOneUndoStep) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewEntry(QStringLiteral("Mail"));
    Open(2);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank"), QStringLiteral("Mail")});
    Form->CopyMIClick();
    Form->PasteMIClick();
    // Two stored entries plus two copies make four. One undo must remove both copies together, not
    // just the last one.
    EXPECT_EQ(StoredTitles().size(), 4);
    ASSERT_TRUE(TPasswordsForm::PassUndoStack->CanUndo());
    Form->UndoExecute();
    EXPECT_EQ(StoredTitles(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
}

TEST_F(PassCommandsTest, anEntryTheDatabaseDoesNotHoldKeepsItsIDAndTitle) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(1);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank")});
    Form->CopyMIClick();
    // The database as another one would be: without the entry.
    Exec(QStringLiteral("delete from PASSENTRIES"));
    Form->FEntriesModel->Clear();
    Form->FPassView->Entries().Clear();
    Form->LoadPassEntries(QString(), false);
    Form->PasteMIClick();
    // The copied data carries the entry's id. With no row holding that id the paste puts the entry
    // back under it, and as the title is free too, no number is added.
    EXPECT_EQ(StoredTitles(), QStringList{QStringLiteral("Bank")});
    EXPECT_EQ(StoredIDOf(QStringLiteral("Bank")), bank);
}

TEST_F(PassCommandsTest, aLargePasteTellsStoredFromGoneEntriesAndJoinsTheFocusedGroup) {
    // More entries than one lookup of the stored ones takes, and a number
    // that leaves the last lookup short.
    constexpr int count = 37;
    QStringList titles;
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        titles << QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        ids << NewEntry(titles.last());
    }
    // The group starts with one entry that will be deleted and one that stays, so the member count
    // later shows how each is treated.
    const qint64 g = NewGroup(QStringLiteral("G"), {ids[0], ids[1]});
    Open(count);
    FocusTree(Form->PassEntriesVT);
    SelectTitles(titles);
    // The copy is made while all 37 entries exist; the deletions that follow affect the database
    // and the window, not the clipboard.
    Form->CopyMIClick();
    // Every third entry is gone from the database, the last one among them.
    QSet<qint64> gone;
    // The indexes 0, 3 and so on up to 36 go, which is 13 entries; 24 stay.
    for (int i = 0; i < count; ++i)
        if (i % 3 == 0) {
            gone.insert(ids[i]);
            Exec(QStringLiteral("delete from PASSENTRIES where idPassEntry=%1").arg(ids[i]));
        }
    ASSERT_TRUE(gone.contains(ids[count - 1]));
    // The window no longer lists them either.
    Form->FEntriesModel->Clear();
    TPassEntryList& listed = Form->FPassView->Entries();
    // The entries are taken out of the form's list by position, looked up anew for each id because
    // every removal shifts the ones behind it.
    for (const qint64 id : gone) listed.Delete(listed.IndexOfItem(id));
    Form->LoadPassEntries(QString(), false);
    // The selected id is set before the tree is loaded, so the load focuses that group. The paste
    // then adds the entries to it because the tree has the keyboard.
    Form->FGroups->FGrSelectedID = {QString::number(g)};
    Form->FGroups->LoadGroupsTree();
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    ASSERT_EQ(Form->GetFocusedGroup()->idItem(), g);
    Form->PasteMIClick();

    TPassEntryList stored(*DB);
    stored.LoadAll();
    QHash<QString, qint64> idOfTitle;
    for (qsizetype i = 0; i < stored.Count(); ++i) idOfTitle.insert(stored.Get(i)->GetFieldByID(801), stored.Get(i)->idItem());
    // The hash is keyed by title, so two entries with the same title would make it too small.
    // Expected are 37 original titles and 24 copies, 61 in all.
    EXPECT_EQ(idOfTitle.size(), count + (count - gone.size()));
    QStringList pasted;
    for (int i = 0; i < count; ++i) {
        const QString copy = titles[i] + QStringLiteral(" (Copy 1)");
        if (gone.contains(ids[i])) {
            // Put back as it was.
            EXPECT_EQ(idOfTitle.value(titles[i]), ids[i]) << titles[i].toStdString();
            EXPECT_FALSE(idOfTitle.contains(copy)) << copy.toStdString();
            pasted << QString::number(ids[i]);
        } else {
            // Still there: a copy of its own.
            EXPECT_EQ(idOfTitle.value(titles[i]), ids[i]) << titles[i].toStdString();
            ASSERT_TRUE(idOfTitle.contains(copy)) << copy.toStdString();
            EXPECT_NE(idOfTitle.value(copy), ids[i]);
            pasted << QString::number(idOfTitle.value(copy));
        }
    }
    // The window's members of the group are the stored ones: the two it had
    // (the first put back with its id, so a member once) and every pasted
    // entry, in the order and form a reading gives.
    const QStringList members = ReadAssigneeIDs(*DB, g);
    // All 37 pasted ids are members. The first old member is among them, as it came back under its
    // own id; the second is not, as its copy has a new one. That makes 38.
    EXPECT_EQ(members.size(), count + 1);
    EXPECT_TRUE(members.contains(QString::number(ids[1])));
    for (const QString& id : pasted) EXPECT_TRUE(members.contains(id)) << id.toStdString();
    // The lists must agree in order as well, so the window does not show something that a reload
    // would rearrange. The unmodified flag below means that no change of members is waiting to be
    // stored.
    EXPECT_EQ(Form->GetFocusedGroup()->GetPassEntries(), members);
    EXPECT_FALSE(Form->GetFocusedGroup()->PassEntriesModified());
}

TEST_F(PassCommandsTest, damagedDataPastesNothing) {
    NewEntry(QStringLiteral("Bank"));
    Open(1);
    FocusTree(Form->PassEntriesVT);
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one.
    const QByteArray damaged("\x00\x00\x00\x00\x0A\x05\x00", 7);
    ASSERT_TRUE(PutClipboardData(damaged, QString::fromLatin1(PassEntryClipboardFormat), true, true));
    // Unreadable data raises an exception that leaves the command, and nothing may have been
    // stored by then.
    EXPECT_ANY_THROW(Form->PasteMIClick());
    EXPECT_EQ(StoredTitles(), QStringList{QStringLiteral("Bank")});
    // Another kind of list: nothing at all.
    TMemoryStream stream;
    stream.WriteInt32(0);
    const quint8 kind = 3;
    stream.WriteBuffer(&kind, 1);
    ASSERT_TRUE(PutClipboardData(stream.Data(), QString::fromLatin1(PassEntryClipboardFormat), true, true));
    Form->PasteMIClick();
    EXPECT_EQ(StoredTitles(), QStringList{QStringLiteral("Bank")});
}

TEST_F(PassCommandsTest, cutMovesEntriesToTheTrashSoTheyCanBeRestored) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewEntry(QStringLiteral("Mail"));
    Open(2);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank")});
    Form->CutMIClick();
    // Cutting does a copy and a move to the trash in one go, so the row keeps its id and can still
    // be restored.
    EXPECT_TRUE(IsItemDeleted(*DB, bank));
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Mail")});
    ASSERT_TRUE(GetClipboardData(QString::fromLatin1(PassEntryClipboardFormat)).size() > 0);
    // Pasting it back while the trashed one is still there gives a copy.
    FocusTree(Form->PassEntriesVT);
    Form->PasteMIClick();
    // The lookup sees live entries only and so finds the pasted one. It may be called Bank again,
    // as the other Bank is in the trash, but the id is still in use there and a new one is given.
    const qint64 pasted = StoredIDOf(QStringLiteral("Bank"));
    EXPECT_NE(pasted, 0);
    EXPECT_NE(pasted, bank);
    RestorePassEntries(*DB, QString::number(bank));
    EXPECT_FALSE(IsItemDeleted(*DB, bank));
}

TEST_F(PassCommandsTest, aCopiedGroupCarriesItsSubgroupsAndTheirMembers) {
    const qint64 e1 = NewEntry(QStringLiteral("Top entry"));
    const qint64 e2 = NewEntry(QStringLiteral("Sub entry"));
    const qint64 g = NewGroup(QStringLiteral("G"), {e1});
    qint64 sub = 0;
    {
        // The subgroup is built directly because it needs a parent. Its id is read only after the
        // list is stored, and it serves later to tell the original from its copy.
        TPassGroupList list(*DB);
        TPassGroup* s = list.AddNew();
        s->SetTitle(QStringLiteral("S"));
        s->SetidParent(g);
        s->AddPassEntry(QString::number(e2));
        list.Store(false);
        sub = s->idItem();
    }
    const qint64 target = NewGroup(QStringLiteral("T"), {});
    Open(2);
    Form->FGroups->FGrSelectedID = {QString::number(g)};
    Form->FGroups->LoadGroupsTree();
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    ASSERT_EQ(Form->GetFocusedGroup()->idItem(), g);
    // With the focus in the groups tree the copy takes the group, not a selection in the entries
    // list.
    ASSERT_TRUE(Form->CopyToClipboard());
    // The text holds the selected group and its own entries only.
    const QString text = GetClipboardText();
    EXPECT_TRUE(text.contains(QStringLiteral("G")));
    EXPECT_TRUE(text.contains(QStringLiteral("Top entry")));
    EXPECT_FALSE(text.contains(QStringLiteral("Sub entry")));
    // The data holds both groups, the parent first, and both entries.
    {
        // Both lists lie one behind the other in the same stream, groups first. They must be read
        // in that order, as the second load goes on where the first one stopped.
        TMemoryStream stream(GetClipboardData(QString::fromLatin1(PassEntryClipboardFormat)));
        TPassGroupList groups(*DB);
        groups.LoadFromStream(stream);
        TPassEntryList entries(*DB);
        entries.LoadFromStream(stream);
        ASSERT_EQ(groups.Count(), 2);
        EXPECT_EQ(groups.Get(0)->Title(), QStringLiteral("G"));
        EXPECT_EQ(groups.Get(1)->Title(), QStringLiteral("S"));
        EXPECT_EQ(entries.Count(), 2);
    }
    // Pasted with the target group focused: the groups come as copies with
    // their member lists, the entries' copies join the target.
    Form->FGroups->FGrSelectedID = {QString::number(target)};
    Form->FGroups->LoadGroupsTree();
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    ASSERT_EQ(Form->GetFocusedGroup()->idItem(), target);
    Form->PasteMIClick();
    TPassGroupList stored(*DB);
    stored.LoadAll();
    QStringList names;
    for (qsizetype i = 0; i < stored.Count(); ++i) names << stored.Get(i)->Title();
    names.sort();
    // Groups are not renamed by a paste the way entries are, so G and S each appear twice, next to
    // the target T.
    EXPECT_EQ(names, (QStringList{QStringLiteral("G"), QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("S"),
                                  QStringLiteral("T")}));
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        TPassGroup* group = stored.Get(i);
        // The titles no longer tell original and copy apart, so the originals are passed over by
        // id. What is left is the two copies and the target.
        if (group->idItem() == g || group->idItem() == sub) continue;
        if (group->Title() == u"G") {
            // The copied groups still point to the original entries, which this database holds.
            // The new entry copies go only to the target, which is why T has two members and the
            // original is not one of them.
            EXPECT_EQ(group->GetPassEntries(), QStringList{QString::number(e1)});
        }
        if (group->Title() == u"S") {
            EXPECT_EQ(group->GetPassEntries(), QStringList{QString::number(e2)});
        }
        if (group->Title() == u"T") {
            ASSERT_EQ(group->GetPassEntries().size(), 2);
            EXPECT_FALSE(group->GetPassEntries().contains(QString::number(e1)));
        }
    }
    EXPECT_EQ(StoredTitles(), (QStringList{QStringLiteral("Sub entry"), QStringLiteral("Sub entry (Copy 1)"),
                                           QStringLiteral("Top entry"), QStringLiteral("Top entry (Copy 1)")}));
}

TEST_F(PassCommandsTest, aGroupPastedIntoASecondDatabaseKeepsItsIDsAndMembers) {
    const qint64 e1 = NewEntry(QStringLiteral("Top entry"), QStringLiteral("anna"));
    const qint64 e2 = NewEntry(QStringLiteral("Other entry"));
    const qint64 g = NewGroup(QStringLiteral("G"), {e1, e2});
    Open(2);
    Form->FGroups->FGrSelectedID = {QString::number(g)};
    Form->FGroups->LoadGroupsTree();
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    ASSERT_EQ(Form->GetFocusedGroup()->idItem(), g);
    ASSERT_TRUE(Form->CopyToClipboard());
    // The form, the refresh threads and the undo stack all belong to work on the first database,
    // so they are ended before another one becomes the main database.
    Form.reset();
    ModuleRefresh::StopRefreshThreads();
    TPasswordsForm::PassUndoStack.reset();

    // A database of its own, made by the same scripts, holding nothing.
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(TemplateFile(), path));
    auto second = std::make_unique<TDatabase>();
    second->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    // The cast selects the base class's Open, which takes just the path.
    static_cast<TDB&>(*second).Open(path);
    // The switch has to come before Open, so that the new window works on the second database; it
    // starts with no entries.
    SetMainDatabase(second.get());
    Open(0);
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    Form->PasteMIClick();

    TPassGroupList groups(*second);
    groups.LoadAll();
    // Nothing is in the way of the old ids here, so the group, its entries and the member list
    // that joins them arrive unchanged.
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Get(0)->idItem(), g) << "a group the database does not hold keeps its id";
    EXPECT_EQ(groups.Get(0)->Title(), QStringLiteral("G"));
    // The ids are sorted as text, since the group's member list is compared item by item.
    QStringList members{QString::number(e1), QString::number(e2)};
    members.sort();
    EXPECT_EQ(groups.Get(0)->GetPassEntries(), members);
    TPassEntryList entries(*second);
    entries.LoadAll();
    ASSERT_EQ(entries.Count(), 2);
    QStringList titles;
    for (qsizetype i = 0; i < entries.Count(); ++i) titles << entries.Get(i)->GetFieldByID(801);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Other entry"), QStringLiteral("Top entry")})) << "no renames";
    // FindItem may give null, so a missing entry is compared as an empty user name and fails the
    // check instead of crashing the test.
    EXPECT_EQ(entries.FindItem(e1) ? static_cast<TPassEntry*>(entries.FindItem(e1))->GetFieldByID(802) : QString(),
              QStringLiteral("anna"));
    // The first database is untouched.
    EXPECT_EQ(StoredTitles(), (QStringList{QStringLiteral("Other entry"), QStringLiteral("Top entry")}));

    // The local second database is destroyed when the test returns, so whatever uses it has to end
    // first. The main database is then set back for the fixture's own clean-up.
    Form.reset();
    ModuleRefresh::StopRefreshThreads();
    TPasswordsForm::PassUndoStack.reset();
    SetMainDatabase(Main.get());
}

TEST_F(PassCommandsTest, theTagItemsAddAndRemoveATagOnTheSelectionAndUndoTakesItBack) {
    // Only A has the tag at the start, which makes the selection a mixed one.
    const qint64 a = NewEntry(QStringLiteral("A"), QString(), QStringLiteral("work"));
    const qint64 b = NewEntry(QStringLiteral("B"));
    Open(2);
    FocusTree(Form->PassEntriesVT);
    const auto tagsOf = [&](qint64 id) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        return list.IsEmpty() ? QString() : list.Get(0)->GetTags();
    };
    SelectTitles({QStringLiteral("A"), QStringLiteral("B")});
    // Unchecked (not every selected entry had it): the click adds it to all.
    Form->TagsItemClick(QStringLiteral("work"), true);
    EXPECT_EQ(tagsOf(a), QStringLiteral("work"));
    EXPECT_EQ(tagsOf(b), QStringLiteral("work"));
    Form->TagsItemClick(QStringLiteral("work"), false);
    EXPECT_EQ(tagsOf(a), QString());
    EXPECT_EQ(tagsOf(b), QString());
    Form->AddTag(QStringLiteral("home"));
    EXPECT_EQ(tagsOf(b), QStringLiteral("home"));
    ASSERT_TRUE(Form->UndoUpdate());
    // The undo reaches back one step only, to where the removal left the entries: without tags.
    // The redo then brings home back.
    Form->UndoExecute();
    EXPECT_EQ(tagsOf(b), QString()) << "the tag change was one undo step";
    Form->RedoExecute();
    EXPECT_EQ(tagsOf(b), QStringLiteral("home"));
    Form->TagsRemoveAllMIClick();
    EXPECT_EQ(tagsOf(a), QString());
    EXPECT_EQ(tagsOf(b), QString());
}

TEST_F(PassCommandsTest, selectAllTakesEveryListedEntryOrEveryGroup) {
    NewEntry(QStringLiteral("A"));
    NewEntry(QStringLiteral("B"));
    NewEntry(QStringLiteral("C"));
    NewGroup(QStringLiteral("G"), {});
    Open(3);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("A")});
    EXPECT_TRUE(Form->SelectAllUpdate());
    Form->SelectAllExecute();
    EXPECT_EQ(Form->SelectedEntryCount(), 3);
    // Select all acts on the list that has the keyboard, so the same command now takes groups
    // instead of entries. The entries list must still hold all three afterwards.
    Form->GroupsVTEnter(true);
    FocusTree(Form->GroupsVT);
    Form->SelectAllExecute();
    EXPECT_GE(Form->GroupsVT->selectionModel()->selectedRows().size(), 2) << "all entries and the group";
    EXPECT_EQ(Form->GetEntryCount(), 3);
}

TEST_F(PassCommandsTest, theColumnsDialogStoresTheViewAndReloads) {
    NewEntry(QStringLiteral("A"), QStringLiteral("anna"));
    Open(1);
    TField* user = Form->FPassView->Fields().FindField(802);
    ASSERT_NE(user, nullptr);
    // The starting state is remembered instead of assumed, so the test moves the column the other
    // way whichever list it begins in.
    const bool shown = user->Visible();
    // The user moves the user-name column to the other list and confirms.
    const auto handled = vexauitest::Once<TCustomizeDialog>([shown](TCustomizeDialog* d) {
        QListWidget* from = shown ? d->EnabledFieldsLB : d->DisabledFieldsLB;
        // The field ids come in the order of the rows, so the position of 802 in them is the row
        // to select.
        const std::vector<qint32> ids = TCustomizeDialog::RowIDs(from);
        const auto at = std::find(ids.begin(), ids.end(), 802);
        ASSERT_NE(at, ids.end());
        // A row selected beforehand would be moved along with the user-name column, so the
        // selection is emptied first.
        from->clearSelection();
        from->item(int(at - ids.begin()))->setSelected(true);
        from->setCurrentRow(int(at - ids.begin()));
        (shown ? d->ExcludeBtn : d->IncludeBtn)->click();
        d->OKBtn->click();
    });
    Form->PassCustMIClick();
    EXPECT_TRUE(*handled);
    // The next time the user changes nothing and cancels.
    const auto cancelled = vexauitest::Once<TCustomizeDialog>([](TCustomizeDialog* d) {
        const std::vector<qint32> ids = TCustomizeDialog::RowIDs(d->EnabledFieldsLB);
        if (!ids.empty()) {
            d->EnabledFieldsLB->setCurrentRow(0);
            d->ExcludeBtn->click();
        }
        d->CancelBtn->click();
    });
    Form->PassCustMIClick();
    EXPECT_TRUE(*cancelled);
    // A new view object is loaded from the database, so the check does not depend on what the form
    // keeps in memory.
    TPassEntryView stored(*DB);
    stored.Load(0);
    ASSERT_NE(stored.Fields().FindField(802), nullptr);
    EXPECT_EQ(stored.Fields().FindField(802)->Visible(), !shown);
    EXPECT_FALSE(TPasswordsForm::FieldsChanged) << "the reload built the columns again";
}

TEST_F(PassCommandsTest, theColumnLayoutIsAppliedToTheChosenViews) {
    const qint64 a = NewEntry(QStringLiteral("A"), QStringLiteral("anna"));
    const qint64 g = NewGroup(QStringLiteral("G"), {a});
    const qint64 h = NewGroup(QStringLiteral("H"), {a});
    Open(1);
    Form->FGroups->FGrSelectedID = {QString::number(g)};
    Form->FGroups->LoadGroupsTree();
    // The flag makes the next load build the columns again, here for the view of the group that
    // has just been selected.
    TPasswordsForm::FieldsChanged = true;
    Form->LoadPassEntries(QString(), false);
    ASSERT_EQ(Form->GetFocusedGroup()->idItem(), g);
    // The column's position is looked up from the field id, as the two are different numbers and
    // the position depends on the layout.
    const int column = Form->FEntriesModel->ColumnOfField(801);
    ASSERT_GE(column, 0);
    Form->PassEntriesVT->setColumnWidth(column, 333);
    // Reads the stored width of the title column from the view of the given group, or of all
    // entries for 0. A view without that field gives -1, which matches no width used here.
    const auto widthIn = [&](qint64 parent) {
        TPassEntryView view(*DB);
        view.Load(parent);
        TField* f = view.Fields().FindField(801);
        return f ? f->Width() : -1;
    };
    // Zero picks the all-entries view alone, while -1 further down means every other view. The
    // width changes from 333 to 444 in between, so the second result cannot be left over from the
    // first click.
    Form->ApplyColumnsClick(0);
    EXPECT_EQ(widthIn(0), 333);
    Form->PassEntriesVT->setColumnWidth(column, 444);
    Form->ApplyColumnsClick(-1);
    EXPECT_EQ(widthIn(0), 444) << "the all-entries view, the focused group's being another";
    EXPECT_EQ(widthIn(h), 444) << "every other group's view";
    // The menu names the other nodes: the all-entries node and group H.
    Form->FieldsPMPopup();
    QStringList targets;
    const QList<QAction*> items = Form->ApplyColumnsToSMI->actions();
    for (qsizetype i = 2; i < items.size(); ++i) targets << items[i]->text();
    EXPECT_TRUE(targets.contains(QStringLiteral("H")));
    EXPECT_FALSE(targets.contains(QStringLiteral("G"))) << "not the focused group";
    EXPECT_TRUE(Form->ApplyColumnsToSMI->menuAction()->isVisible());
}

TEST_F(PassCommandsTest, copiedEntriesAreClearedWithTheirDataByTheCountdown) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    // The main window needs the shell's shared state in its starting condition, and the same reset
    // at the end keeps this test's changes from the next one.
    ResetShellStateForTesting();
    auto main = std::make_unique<TMainForm>();
    FirstIdlePending = false;
    // The main window brings a connection of its own; the test's stays the main one.
    SetMainDatabase(Main.get());
    Settings::Passwords::ClearCBSecondsAfter = 2;
    Open(1);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank")});
    Form->CopyMIClick();
    const QString format = QString::fromLatin1(PassEntryClipboardFormat);
    ASSERT_FALSE(GetClipboardData(format).isEmpty());
    // The copy in the passwords window has started the countdown that the main window owns.
    ASSERT_TRUE(main->FClearCBTimer && main->FClearCBTimer->isActive());
    // The ticks are called by hand, so the test need not wait for real seconds. The bound of 100
    // ends the loop even if the counter never comes down.
    for (int i = 0; i < 100 && main->FClearCBCount > 0; ++i) main->ClearCBTimerTick();
    EXPECT_TRUE(GetClipboardText().isEmpty());
    // Clearing the text alone would not do: the entry data holds the same secrets and has to
    // disappear with it.
    EXPECT_TRUE(GetClipboardData(format).isEmpty());
    // The form goes before the main window whose timer it uses. The main database is set again
    // afterwards, just as after the window was created.
    Form.reset();
    main.reset();
    SetMainDatabase(Main.get());
    Settings::Passwords::ClearCBSecondsAfter.Reset();
    ResetShellStateForTesting();
}

TEST_F(PassCommandsTest, enterDownAndUpMoveBetweenTheDetailsEditors) {
    Open(0);
    auto* layout = new QVBoxLayout(Form->PreviewPnl);
    QList<QLineEdit*> edits;
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(Form->PreviewPnl);
        layout->addWidget(edit);
        // The editors are placed and registered in the same order, so the index in the test's list
        // is also the place in the pane.
        Form->RegisterDetailsEditor(edit);
        edits << edit;
    }
    Form->PreviewPnl->show();
    QApplication::setActiveWindow(Form.get());
    edits[0]->setFocus();
    ASSERT_TRUE(WaitFor([&] { return edits[0]->hasFocus(); }, 5000));
    // One key press and the index of the editor that must have the focus after it.
    struct TStep {
        Qt::Key Key;
        int Expected;
    };
    // The steps build on each other from editor 0: Return leads to 1, Down to 2, and a further
    // Down stays at 2 because it is the last. Two Ups lead back to 0, and the keypad's Enter moves
    // on like Return.
    const TStep steps[] = {{Qt::Key_Return, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0},
                           {Qt::Key_Enter, 1}};
    for (const TStep& s : steps) {
        // The key goes to the widget that has the focus at that moment, so a wrong move shows up
        // in the steps after it too.
        QTest::keyClick(QApplication::focusWidget(), s.Key);
        EXPECT_TRUE(edits[s.Expected]->hasFocus()) << s.Key << " " << s.Expected;
    }
}

TEST_F(PassCommandsTest, aChangedWindowStateAsksTheDetailsPaneForItsColumnsOnce) {
    Open(0);
    QCoreApplication::processEvents();
    // The flag is cleared after the pending events have run, so only the change of the window
    // state below can set it.
    Form->FPassNewCheckColumns = false;
    Form->setWindowState(Qt::WindowMaximized);
    Form->FormResize();
    EXPECT_TRUE(Form->FPassNewCheckColumns);
    // The arrangement was posted once and has run.
    ASSERT_TRUE(WaitFor([&] { return !Form->FArrangePosted; }, 5000));
    Form->FPassNewCheckColumns = false;
    // A second resize in the same state must leave the flag alone, or each resize would have the
    // columns checked again.
    Form->FormResize();
    EXPECT_FALSE(Form->FPassNewCheckColumns) << "the state did not change";
}

} // namespace

namespace {

// Needs neither window nor database, as the captions come from the letters and the number of
// places alone. With enough places each letter stands alone; otherwise neighbours are joined to
// runs.
TEST(PassLettersTest, captionsAreLettersOrRunsWhenTheStripIsShort) {
    struct TCase {
        QString Letters;
        int Count;
        QStringList Expected;
    };
    // Eight letters in two places split evenly into A-D and E-H. Seven give a border at 3.5, which
    // rounds to 4, so the first run is the longer one. A run of two is written without a dash, and
    // no letters or no places give an empty list.
    const TCase cases[] = {
        {QStringLiteral("ABC"), 5, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {QStringLiteral("ABCDEFGH"), 2, {QStringLiteral("A-D"), QStringLiteral("E-H")}},
        // 2.5 rounds to even: the first run ends at the second letter.
        {QStringLiteral("ABCDE"), 2, {QStringLiteral("AB"), QStringLiteral("C-E")}},
        {QStringLiteral("ABCDEFG"), 2, {QStringLiteral("A-D"), QStringLiteral("E-G")}},
        {QStringLiteral("A"), 3, {QStringLiteral("A")}},
        {QString(), 3, {}},
        {QStringLiteral("ABC"), 0, {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(LetterGroupCaptions(c.Letters, c.Count), c.Expected) << c.Letters.toStdString();
    // Hundreds of letters in a short strip: every caption is a run.
    const QStringList many = LetterGroupCaptions(QString(300, u'x'), 10);
    EXPECT_EQ(many.size(), 10);
    for (const QString& caption : many) EXPECT_EQ(caption, QStringLiteral("x-x"));
}

// The choice follows the direction of the sort. Ascending, D has no entry of its own and leads to
// the next one, Mail; Z is past the end and takes the last one. Descending, the list starts with
// Mail, so Z finds it at the top, and A runs past the end to Bank.
TEST_F(PassCommandsTest, aLetterSelectsTheFirstEntryAtItOrTheEndOfTheList) {
    for (const char* t : {"Bank", "Cinema", "Mail"}) NewEntry(QString::fromLatin1(t));
    Open(3);
    struct TCase {
        // The sort is given as a field id in text form; a leading minus sign reverses the order.
        QString Sort;
        QString Letter;
        QString Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("801"), QStringLiteral("C"), QStringLiteral("Cinema")},
        {QStringLiteral("801"), QStringLiteral("D"), QStringLiteral("Mail")},
        {QStringLiteral("801"), QStringLiteral("Z"), QStringLiteral("Mail")},
        {QStringLiteral("-801"), QStringLiteral("C"), QStringLiteral("Cinema")},
        {QStringLiteral("-801"), QStringLiteral("Z"), QStringLiteral("Mail")},
        {QStringLiteral("-801"), QStringLiteral("A"), QStringLiteral("Bank")},
    };
    for (const TCase& c : cases) {
        Form->FPassView->SetSortFields({c.Sort});
        // The new sort field has to be applied to the listed entries first, because the letter is
        // looked up in the order they are shown in.
        Form->ResortEntries();
        Form->LetterBtnClick(c.Letter);
        TPassEntry* focused = Form->GetFocusedPassEntry();
        ASSERT_NE(focused, nullptr) << c.Sort.toStdString() << c.Letter.toStdString();
        EXPECT_EQ(focused->GetFieldByID(801), c.Expected) << c.Sort.toStdString() << " " << c.Letter.toStdString();
    }
}

} // namespace

namespace {

TEST_F(PassCommandsTest, theLayoutItemsSetBothSplitSettingsAndReload) {
    NewEntry(QStringLiteral("Bank"));
    Open(1);
    struct TCase {
        int Mode;
        bool Vertical;
        bool Cards;
        const char* Checked;
    };
    // Mode 2 is the split with cards, 0 has the details below and 1 on the right. Mode 1 comes
    // twice, so choosing the current layout again is shown to change nothing.
    const TCase cases[] = {{2, true, true, "ListViewTBMI"},
                           {0, false, false, "DetBottomTBMI"},
                           {1, true, false, "DetRightTBMI"},
                           {1, true, false, "DetRightTBMI"}};
    for (const TCase& c : cases) {
        Form->SplitModeClick(c.Mode);
        EXPECT_EQ(Settings::Passwords::VerticalSplit.Get(), c.Vertical) << c.Mode;
        EXPECT_EQ(Settings::Passwords::VertEntryMode.Get(), c.Cards) << c.Mode;
        EXPECT_EQ(Model().Card, c.Cards) << c.Mode;
        EXPECT_EQ(Titles(), QStringList{QStringLiteral("Bank")});
        // Opening the menu refreshes its check marks. The loop then looks at every item, so a mark
        // left on the previous layout would fail as well.
        Form->TableViewSMIPopup();
        for (QAction* a : Form->TableViewTBSMI->actions())
            EXPECT_EQ(a->isChecked(), a->objectName() == QLatin1String(c.Checked)) << c.Mode;
    }
}

TEST_F(PassCommandsTest, theQuickAddCommandAndTheColumnMenu) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(1);
    // While the quick-add bar is on, the first row is the one for a new entry, not a stored entry.
    ASSERT_TRUE(Form->IsAddNewNode(Model().index(0, 0)));
    Form->QuickAddBarExecute();
    EXPECT_FALSE(Settings::Passwords::QuickAdd);
    EXPECT_FALSE(Form->QuickAddBarAction->isChecked());
    // The number of rows is checked first, so the first row is only asked about when there is one.
    EXPECT_FALSE(Model().NodeCount() > 0 && Form->IsAddNewNode(Model().index(0, 0)));
    // Hiding the user-name column through the header's menu.
    const int column = Model().ColumnOfField(802);
    ASSERT_GE(column, 0);
    // The menu command takes the field's position in the view's list, which need not be the same
    // as its column in the table.
    const qsizetype index = Form->FPassView->Fields().IndexOfField(802);
    // Looks the column up on each call, as a click may rebuild the columns. A field without a
    // column and one with a hidden section both count as not shown.
    const auto shown = [&] {
        const int c = Model().ColumnOfField(802);
        return c >= 0 && !Form->PassEntriesVT->header()->isSectionHidden(c);
    };
    ASSERT_TRUE(shown());
    Form->PassEntryFieldsPMClick(int(index));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(Form->FPassView->Fields().Get(index)->Visible());
    // The same command switches the column back on, so the one menu item works both ways.
    Form->PassEntryFieldsPMClick(int(index));
    EXPECT_TRUE(shown());
    // The extra field of older databases never shows in the menu.
    Form->FieldsPMPopup();
    for (QAction* a : Form->FieldsPM->actions()) {
        // The field items stand before the first separator. Only their tags are positions in the
        // field list, so the loop must not go past it.
        if (a->isSeparator()) break;
        const qsizetype i = MenuItemData(a).Tag;
        if (Form->FPassView->Fields().Get(i)->idField() == 804) EXPECT_FALSE(a->isVisible());
    }
}

TEST_F(PassCommandsTest, theFirstTwoToolbarItemsStayAndTheDefaultLayoutIsNoSetting) {
    Open(0);
    Settings::Passwords::MainToolbarOrder = QStringLiteral("x");
    const QList<QAction*> items = Form->TopTB->actions();
    // The loop below reads the first two items and the search after it starts with the third, so
    // there must be at least three.
    ASSERT_GE(items.size(), 3);
    for (int i = 0; i < 2; ++i) {
        // The popup finds the item from the mouse position, so the middle of the item's rectangle
        // stands in for a right click on it.
        const QRect r = Form->TopTB->actionGeometry(items[i]);
        Form->CustToolbarPMPopup(r.center());
        EXPECT_FALSE(Form->RemoveTBItemMI->isVisible()) << i;
    }
    // An item further on can go; the stored layout then differs from the default.
    QAction* third = nullptr;
    // Takes the first item from the third place on that is visible and no separator, as the test
    // later expects it to be hidden.
    for (int i = 2; i < items.size() && !third; ++i)
        if (!items[i]->isSeparator() && items[i]->isVisible()) third = items[i];
    ASSERT_NE(third, nullptr);
    Form->CustToolbarPMPopup(Form->TopTB->actionGeometry(third).center());
    ASSERT_TRUE(Form->RemoveTBItemMI->isVisible());
    Form->RemoveTBItemMIClick();
    EXPECT_FALSE(third->isVisible());
    // A removed item is not deleted but hidden and moved to the end of the toolbar, so the action
    // stays available.
    EXPECT_EQ(Form->TopTB->actions().last(), third);
    Settings::Passwords::MainToolbarOrder.Reset();
}

} // namespace

TEST_F(PassCommandsTest, printAsksTheMainWindowToPrintTheSelectionWhenTheListHasIt) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    const qint64 shop = NewEntry(QStringLiteral("Shop"), QStringLiteral("bob"));
    NewEntry(QStringLiteral("Mail"), QStringLiteral("cy"));
    vexapasstest::TTestMainWindow shell(Main.get());
    TMainForm* main = shell.Form.get();
    // Held as a reference, so the requests recorded after this point can be seen through it.
    const std::vector<TShellReportRequest>& printed = shell.Printed;
    Open(3);
    // Without the focus in the list the command is off.
    Form->GroupsVT->setFocus();
    Form->UpdateCommandActions();
    EXPECT_FALSE(Form->PrintAction->isEnabled());
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Bank"), QStringLiteral("Shop")});
    Form->UpdateCommandActions();
    EXPECT_TRUE(Form->PrintAction->isEnabled());
    // The main window is told that this form is the active one and which view is showing, so that
    // the print command reaches it for the right list.
    main->FActiveForm = Form.get();
    main->FViewMode = vmPasswords;
    Form->PrintAction->trigger();
    // A request is expected only if the main window has a connection; without one nothing may be
    // printed.
    if (main->Connected()) {
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].ViewMode, vmPasswords);
        // The ids arrive as text separated by commas. Both sides are sorted, because which entries
        // are printed matters here and not their order. Mail was not selected and must be missing.
        QStringList ids = printed[0].IDs.split(u',', Qt::SkipEmptyParts);
        ids.sort();
        QStringList wanted{QString::number(bank), QString::number(shop)};
        wanted.sort();
        EXPECT_EQ(ids, wanted);
    } else {
        EXPECT_TRUE(printed.empty());
    }
    // The main window holds a plain pointer to the form, so it is cleared before the form is
    // destroyed. The form in turn goes before the shell, which lives until the end of the test.
    main->FActiveForm = nullptr;
    Form.reset();
}

TEST_F(PassCommandsTest, propertiesShowTheFocusedEntryOrGroup) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewEntry(QStringLiteral("Shop"), QStringLiteral("bob"));
    Open(2);
    FocusTree(Form->PassEntriesVT);
    SelectTitles({QStringLiteral("Shop")});
    QString title;
    // Registered before the click, since the dialog keeps control until it is closed. The callback
    // notes the title and presses OK, which lets the click return.
    vexapasstest::WhenShown<TPropertiesDialog>([&](TPropertiesDialog& d) {
        title = d.windowTitle();
        d.OKBtn->click();
    });
    Form->PropMIClick();
    EXPECT_TRUE(title.contains(QStringLiteral("Shop"))) << title.toStdString();
    EXPECT_FALSE(title.contains(QStringLiteral("Bank")));
    // The item shows only for exactly one selected entry that is current.
    SelectTitles({QStringLiteral("Bank"), QStringLiteral("Shop")});
    // The popup handler works out which items to show, so it runs after each change of the
    // selection and before the visibility is read.
    Form->PassEntryPMPopup();
    EXPECT_FALSE(Form->PropMI->isVisible());
    SelectTitles({QStringLiteral("Bank")});
    Form->PassEntryPMPopup();
    EXPECT_TRUE(Form->PropMI->isVisible());
}
