// The attachment manager over a real database: only items with attachments
// are listed, filtered by module and subject; page 2 filters by name and
// type; a merged refresh drops deleted attachments even when others were
// added; moving binds the 64-bit target in one transaction; adding a folder
// whose file vanishes leaves nothing half-added; removals are confirmed
// once; items are deleted for good with their attachments.
#include "modules/frames/AttManForm.h"

#include "modules/frames/SyncThr.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include "modules/frames/tests/LinkOrCopyAnswerer.h"

#include <gtest/gtest.h>

namespace {

// Each test writes contacts and attachments to the database through the helpers below, then opens
// the form, so the form has to find them by its own queries. Checks read either the rows of the
// form's views or, through SQL, what is really stored.
class AttManFormDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The texts are fixed here because a test compares one: 7208 is the pattern behind the "in
        // 1 attachments" ending checked on page two.
        SetLangTexts({{7207, QStringLiteral("%d attachments of %d items")},
                      {7208, QStringLiteral("%s in %d attachments")},
                      {7205, QStringLiteral("All types")}, {2322, QStringLiteral("Attach files")},
                      {2324, QStringLiteral("Copies|Links")}});
        // Source files are written under this directory. A fatal failure in SetUp makes gtest skip
        // the test body, so no test runs without it.
        ASSERT_TRUE(Files.isValid());
    }
    void TearDown() override {
        // Tests keep just a plain pointer to the form, so it is deleted here through Instance(),
        // before the base fixture is torn down. Deleting null does nothing.
        delete TAttManForm::Instance();
        // Hooks set by tests capture their local variables. A test that ends early would leave one
        // pointing at a dead local, so it is cleared here as well.
        Main->OnCommitTransaction = nullptr;
        FormsDBTest::TearDown();
    }

    qint64 NewContact(const QString& Name) {
        TContactList list(*Main);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        list.Store(false);
        return c->idItem();
    }
    // Creates the directories of Relative as needed, so "drop/a.txt" works at once. The file is
    // closed when f leaves scope, so the data is complete before the caller reads the path.
    QString WriteFile(const QString& Relative, const QByteArray& Data) {
        const QString path = Files.filePath(Relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
        return path;
    }
    // Each call gets a source directory of its own, the first src/1/, the second src/2/, so two
    // attachments of the same name do not overwrite each other's source. The attachment's name is
    // still the bare file name.
    qint64 AddStored(qint64 Parent, const QString& Name, const QByteArray& Data = "data") {
        TAttachmentList list(*Main, Parent);
        TAttachment* a = list.AddNew();
        a->StoreFromFile(WriteFile(QStringLiteral("src/%1/").arg(++Sources) + Name, Data));
        return a->idAttachment;
    }
    // Counts in the database and not in the form, so a change made just in memory would not pass.
    int RowsOf(qint64 Parent) {
        return Main->ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentEditView where idParent=:P0"), Parent);
    }
    TAttManForm* Open() {
        auto* form = new TAttManForm;
        form->LoadAllAttachments(0);
        return form;
    }

    QTemporaryDir Files;
    // The attach-files choice, answered in its own dialog.
    TLinkOrCopyAnswerer LinkOrCopy;
    int Sources = 0;
};

TEST_F(AttManFormDBTest, listsOnlyItemsWithAttachmentsFilteredBySubjectAndModule) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    NewContact(QStringLiteral("Carol without files"));
    AddStored(alice, QStringLiteral("a.pdf"));
    AddStored(alice, QStringLiteral("b.txt"));
    AddStored(bob, QStringLiteral("c.PDF"));
    TAttManForm* form = Open();
    QList<qint64> rows = form->ItemRows(form->ItemsVT);
    // Both sides are sorted because the test is about which contacts are listed, not in which
    // order. Carol has no attachment and must be missing.
    std::sort(rows.begin(), rows.end());
    QList<qint64> expected{alice, bob};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);

    // The rows are read right after the text is set, without running the event loop, so the filter
    // has to work within the change signal.
    form->FindCB->setEditText(QStringLiteral("ali"));
    EXPECT_EQ(form->ItemRows(form->ItemsVT), QList<qint64>{alice}) << "subjects are searched without regard to case";
    form->FindCB->setEditText(QString());

    // Contacts are module 4; the to-do module (2) lists none of them.
    struct TCase {
        int Module;
        int Rows;
    } cases[] = {{0, 2}, {4, 2}, {2, 0}, {1, 0}};
    for (const TCase& c : cases) {
        const int at = form->ModulesCB->findData(c.Module);
        if (at < 0) continue; // a module switched off is not offered
        form->ModulesCB->setCurrentIndex(at);
        EXPECT_EQ(form->ItemRows(form->ItemsVT).size(), c.Rows) << c.Module;
    }
    // The masks are sets of bits: 1183 is 1024+128+16+8+4+2+1, so the mask of module 0 contains
    // both the 3 of module 4 and the 1024 of module 6.
    EXPECT_EQ(TAttManForm::ModuleMask(0), 1183u);
    EXPECT_EQ(TAttManForm::ModuleMask(4), 3u);
    EXPECT_EQ(TAttManForm::ModuleMask(6), 1024u);
}

TEST_F(AttManFormDBTest, oneWindowOpensAndAnItemInTheTrashTurnsOnDeletedItems) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 trashed = NewContact(QStringLiteral("Trashed"));
    AddStored(alice, QStringLiteral("a.txt"));
    AddStored(trashed, QStringLiteral("t.txt"));
    // Moves the contact to the trash by SQL after its file was attached, so it differs from Alice
    // in its state alone and not in having attachments.
    Main->ExecWriteSQL(1, QStringLiteral("update Contacts set Status=1, Deleted=current_timestamp where idContact=:P0"),
                       trashed, false);
    ShowAttachmentManager(alice);
    TAttManForm* form = TAttManForm::Instance();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->InclDeletedCB->isChecked());
    EXPECT_FALSE(form->ItemRows(form->ItemsVT).contains(trashed)) << "the trash is left out";
    // The second call must reuse the open window, tick the box and have the trashed contact listed
    // by the time it returns.
    ShowAttachmentManager(trashed);
    EXPECT_EQ(TAttManForm::Instance(), form) << "at most one manager window";
    EXPECT_TRUE(form->InclDeletedCB->isChecked());
    EXPECT_TRUE(form->ItemRows(form->ItemsVT).contains(trashed));
    // Stopped before TearDown deletes the form that a refresh thread would report to.
    ModuleRefresh::StopRefreshThreads();
}

TEST_F(AttManFormDBTest, privateItemsOfAModuleThatHidesThemAreMissingWithTheirAttachments) {
    const qint64 open = NewContact(QStringLiteral("Open"));
    const qint64 secret = NewContact(QStringLiteral("Secret"));
    AddStored(open, QStringLiteral("open.txt"));
    const qint64 hidden = AddStored(secret, QStringLiteral("hidden.txt"));
    Main->ExecWriteSQL(1, QStringLiteral("update Contacts set ReadAccess=0 where idContact=:P0"), secret, false);
    // The setting needs to be on just while Open loads the lists. It is set back at once so that
    // other tests do not see it, and the checks below read what was loaded meanwhile.
    HidePrivateInModule[4] = true;
    TAttManForm* form = Open();
    HidePrivateInModule[4] = false;
    EXPECT_EQ(form->ItemRows(form->ItemsVT), QList<qint64>{open});
    EXPECT_FALSE(form->AttachmentRows(form->Files2VT).contains(hidden));
    // One row left shows that the hidden file was filtered out and that the list is not simply
    // empty.
    EXPECT_EQ(form->AttachmentRows(form->Files2VT).size(), 1);
}

TEST_F(AttManFormDBTest, pageTwoFiltersByNameAndTypeAndShowsTheOwners) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 bob = NewContact(QStringLiteral("Bob"));
    AddStored(alice, QStringLiteral("report.pdf"));
    const qint64 notes = AddStored(alice, QStringLiteral("notes.txt"));
    AddStored(bob, QStringLiteral("Report2.PDF"));
    TAttManForm* form = Open();
    EXPECT_EQ(form->AttachmentRows(form->Files2VT).size(), 3);
    // Types are gathered without regard to case: report.pdf and Report2.PDF share the entry .PDF,
    // which with .TXT and the entry for all types gives 3.
    EXPECT_EQ(form->ExtCB->count(), 3) << "all types, .PDF and .TXT";
    form->ExtCB->setCurrentIndex(form->ExtCB->findText(QStringLiteral(".PDF")));
    EXPECT_EQ(form->AttachmentRows(form->Files2VT).size(), 2);
    // Both filters apply together: the type leaves two files, and of these the name part fits
    // Report2.PDF alone, again without regard to case.
    form->Find2CB->setEditText(QStringLiteral("report2"));
    EXPECT_EQ(form->AttachmentRows(form->Files2VT).size(), 1);
    // Both filters are cleared first, since notes.txt must be listed before its row can be
    // selected.
    form->ExtCB->setCurrentIndex(0);
    form->Find2CB->setEditText(QString());

    form->AttManPC->setCurrentIndex(1);
    form->SelectRows(form->Files2VT, {notes});
    // The owners' list follows the selected files: notes.txt belongs to Alice, so Bob, who also
    // has an attachment, must not appear.
    form->SelectionChanged();
    EXPECT_EQ(form->ItemRows(form->Items2VT), QList<qint64>{alice});
    EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral("in 1 attachments"))) << form->StatusText().toStdString();
}

TEST_F(AttManFormDBTest, aMergedRefreshDropsDeletedAttachmentsAlsoWhenOthersWereAdded) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 kept = AddStored(alice, QStringLiteral("kept.txt"));
    const qint64 gone = AddStored(alice, QStringLiteral("gone.txt"));
    TAttManForm* form = Open();
    ASSERT_EQ(form->Attachments().Count(), 2);
    // The refresh found one new attachment and one deleted.
    const qint64 added = AddStored(alice, QStringLiteral("new.txt"));
    // Deleted behind the form's back, so the form still holds the attachment until the merge is
    // told its identifier.
    Main->ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"), gone, false);
    TAttachmentList result(*Main, 0);
    result.Load(QString::number(added));
    ASSERT_EQ(result.Count(), 1);
    // The form holds kept and gone, the result brings added, and the second argument takes gone
    // away. The count is 2 before and after, which is why the identifiers are compared and not the
    // number.
    form->MergeRefresh(result, QStringList{QString::number(gone)});
    QList<qint64> ids;
    for (qsizetype i = 0; i < form->Attachments().Count(); ++i) ids << form->Attachments().Get(i)->idAttachment;
    std::sort(ids.begin(), ids.end());
    QList<qint64> expected{kept, added};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_FALSE(form->AttachmentRows(form->Files2VT).contains(gone));
}

TEST_F(AttManFormDBTest, theRefreshThreadsResultIsMergedWithItsDeletedAttachments) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 kept = AddStored(alice, QStringLiteral("kept.txt"));
    const qint64 gone = AddStored(alice, QStringLiteral("gone.txt"));
    TAttManForm* form = Open();
    const qint64 added = AddStored(alice, QStringLiteral("new.txt"));
    Main->ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"), gone, false);
    ModuleRefresh::StartRefreshThread(form->Attachments(), form);
    // The result arrives from another thread, so events are processed until the new row is there
    // and the deleted one is gone.
    ASSERT_TRUE(vexauitest::SpinUntil([&] {
        const QList<qint64> rows = form->AttachmentRows(form->Files2VT);
        return rows.contains(added) && !rows.contains(gone);
    }));
    EXPECT_TRUE(form->AttachmentRows(form->Files2VT).contains(kept));
    // Merging what others did is not a change of the user's, so the form must not count as
    // changed.
    EXPECT_FALSE(form->Changed());
    ModuleRefresh::StopRefreshThreads();
}

TEST_F(AttManFormDBTest, movingBindsTheWholeTargetIdAndMovesAllInOneTransaction) {
    const qint64 from = NewContact(QStringLiteral("From"));
    const qint64 to = NewContact(QStringLiteral("To"));
    // Identifiers of items use all 64 bits: a 32-bit format would miss the target.
    ASSERT_GT(quint64(to), quint64(0xFFFFFFFFu));
    const qint64 a = AddStored(from, QStringLiteral("a.txt"));
    const qint64 b = AddStored(from, QStringLiteral("b.txt"));
    TAttManForm* form = Open();
    int commits = 0;
    // Set after the attachments were stored, so their commits are not counted. Two moves with a
    // transaction each would give 2.
    Main->OnCommitTransaction = [&commits](TObject*) { ++commits; };
    form->MoveAttachments({a, b}, to);
    Main->OnCommitTransaction = nullptr;
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(RowsOf(from), 0);
    EXPECT_EQ(RowsOf(to), 2);
}

TEST_F(AttManFormDBTest, aFolderFileThatVanishesLeavesNothingHalfAdded) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    AddStored(alice, QStringLiteral("first.txt"));
    TAttManForm* form = Open();
    form->SelectRows(form->ItemsVT, {alice});
    const int before = int(form->Attachments().Count());
    WriteFile(QStringLiteral("drop/a.txt"), "a");
    const QString second = WriteFile(QStringLiteral("drop/b.txt"), "b");
    // The first commit, after a.txt, removes b.txt, which is then already due to be added. Later
    // commits find nothing to remove, which does no harm.
    Main->OnCommitTransaction = [second](TObject*) { QFile::remove(second); };
    LinkOrCopy.Choice = 0;
    EXPECT_ANY_THROW(form->AddFilesToItem({Files.filePath(QStringLiteral("drop"))}));
    Main->OnCommitTransaction = nullptr;
    // first.txt and a.txt are stored. The file before the failing one stays, and the list in
    // memory has to agree with the database.
    EXPECT_EQ(RowsOf(alice), 2);
    EXPECT_EQ(int(form->Attachments().Count()), before + 1) << "the failed file's attachment is gone again";

    // No duplicate test here: the same file twice is stored twice.
    const QString twice = WriteFile(QStringLiteral("twice.txt"), "2");
    // Two more rows on top of the two above give 4, though both have the same name and size.
    form->AddFilesToItem({twice, twice});
    EXPECT_EQ(RowsOf(alice), 4);
}

TEST_F(AttManFormDBTest, removalsAreConfirmedOnlyOnce) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    const qint64 a = AddStored(alice, QStringLiteral("a.txt"));
    const qint64 b = AddStored(alice, QStringLiteral("b.txt"));
    TAttManForm* form = Open();
    form->AttManPC->setCurrentIndex(1);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    form->SelectRows(form->Files2VT, {a});
    form->DeleteFilesExecute();
    EXPECT_EQ(RowsOf(alice), 1);
    form->SelectRows(form->Files2VT, {b});
    // Same window, second removal: it has to go through with no further prompt, so the answerer
    // has seen one call after two deletions.
    form->DeleteFilesExecute();
    EXPECT_EQ(RowsOf(alice), 0);
    EXPECT_EQ(answers.Calls().size(), 1);
}

TEST_F(AttManFormDBTest, openIsHiddenWhenOnlyEncryptedAttachmentsAreSelected) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    // The content is the plain "data" of the helper, so it is the name's ending, here in capitals,
    // that marks the attachment as encrypted.
    const qint64 secret = AddStored(alice, QStringLiteral("secret.PGP"));
    const qint64 plain = AddStored(alice, QStringLiteral("plain.txt"));
    TAttManForm* form = Open();
    form->AttManPC->setCurrentIndex(1);
    form->SelectRows(form->Files2VT, {secret});
    form->UpdateFileActions();
    EXPECT_FALSE(form->FilesOpenMI->isVisible());
    // One ordinary file in the selection is enough to bring the command back.
    form->SelectRows(form->Files2VT, {secret, plain});
    form->UpdateFileActions();
    EXPECT_TRUE(form->FilesOpenMI->isVisible());
}

TEST_F(AttManFormDBTest, deletingItemsHereDeletesThemAndTheirAttachmentsForGood) {
    const qint64 alice = NewContact(QStringLiteral("Alice"));
    AddStored(alice, QStringLiteral("a.txt"));
    TAttManForm* form = Open();
    form->ItemsVT->setFocus();
    form->SelectRows(form->ItemsVT, {alice});
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    form->DeleteItemsExecute();
    // Counts in the table itself: a contact merely moved to the trash keeps its row with another
    // Status and would still be counted.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Contacts where idContact=:P0"), alice), 0);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments where idParent=:P0"), alice), 0);
    EXPECT_TRUE(form->ItemRows(form->ItemsVT).isEmpty());
}

} // namespace
