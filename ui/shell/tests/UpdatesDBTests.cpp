// The mail accounts' deleted-items folders emptied at close, over an
// embedded database.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "testing/MailTransferShellFake.h"
#include "ui/shell/SenderPictures.h"
#include "core/utils/ItemID.h"

#include <optional>
#include <stdexcept>

namespace vexashelltest {
namespace {

// Sets up accounts, folders and messages as rows and gives the main window a fake mail store. The
// fake deletes in the real database but just notes the server commands, so a test checks the rows
// left and the order of the queue.
class UpdatesDBTest : public ShellDBTest {
protected:
    void Write(const QString& SQL) { Form->FDB->ExecWriteSQL(2, SQL, false); }
    void Account() { Write(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex) values (1001, 'Mine', 1001)")); }
    // The first argument fills both places of %1, so Folder(2002, 2001) makes a folder named
    // 'f2002' below 2001. A parent of 0 puts it at the top.
    void Folder(int ID, int Parent) {
        Write(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType, "
                             "DeleteDays) values (%1, %2, 1001, 'f%1', 0, 0, 0)")
                  .arg(ID)
                  .arg(Parent));
    }
    // Each message takes a fresh id, so one folder can hold several.
    void Message(int Folder) {
        Write(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                             "Headers, Body, BodyText, MsgSize) values (%1, 0, %2, 1001, current_timestamp, 'm', 'H', "
                             "'b', '', 1)")
                  .arg(NewItemID(itMessage))
                  .arg(Folder));
    }
    int Count(const char* SQL, int Param) { return Form->FDB->ReadFieldAsInteger(QString::fromLatin1(SQL), Param); }
    QStringList Queued;
    qint64 Refused = 0; // the folder whose emptying fails after its messages went
    std::optional<vexatest::TMailTransferShellFake> Transfer;
    // The folder list is copied into its callback, which runs after this returns. EmptyFolder
    // reads Refused through the fixture when a folder is emptied, so a test may set it after
    // Record.
    void Record(std::vector<IMailTransferShell::TMailTrashFolder> Folders) {
        Transfer.emplace();
        // Points at the fixture's own list, which is declared before Transfer and so outlives it.
        Transfer->Record = &Queued;
        Transfer->TrashFolders = [Folders] { return Folders; };
        // As the mail store empties a folder: both deletes in one transaction.
        Transfer->EmptyFolder = [this](TDB& DB, qint64 Folder) {
            TWriteTransaction tr(DB);
            IMailTransferShell::TMailEmptied e;
            e.Messages =
                DB.ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"), Folder, true)
                    ->RowsAffected();
            // Thrown after the messages are deleted but before Commit. Leaving the scope undoes
            // that delete, which is why the refused folder has its message again afterwards.
            if (Folder == Refused) throw std::runtime_error("refused");
            // Takes the folders directly below; the emptied folder's own row stays.
            e.Folders =
                DB.ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idParent=:P0"), Folder, true)
                    ->RowsAffected();
            tr.Commit();
            return e;
        };
    }
};

} // namespace

// The folder list carries the folders below away, a sync of Deleted Items
// its own messages; the expunge then clears them on the server.
TEST_F(UpdatesDBTest, deletedItemsWithSubfoldersQueueASyncOfAllFoldersAndOfTheFolder) {
    ASSERT_TRUE(Open());
    Account();
    Folder(2001, 0);
    Folder(2002, 2001);
    Message(2001);
    Message(2002);
    Record({{1001, 2001, true}});
    // One message and one folder below are deleted, so both syncs are due. With no folder below,
    // as in the next test, MailSyncAllFolders is left out.
    Form->EmptyMailTrashesOnExit();
    EXPECT_EQ(Count("select count(*) from MessageView where idFolder=:P0", 2001), 0);
    EXPECT_EQ(Count("select count(*) from MailFolderView where idParent=:P0", 2001), 0);
    EXPECT_EQ(Queued, QStringList({QStringLiteral("MailSyncAllFolders 1001"), QStringLiteral("MailSyncFolder 1001 2001"),
                                   QStringLiteral("MailExpunge 1001 2001")}));
}

TEST_F(UpdatesDBTest, messagesOnlyQueueTheFolderAndAnExpungeOnlyWithIMAP) {
    ASSERT_TRUE(Open());
    Account();
    Folder(2001, 0);
    Folder(2003, 0);
    Message(2001);
    Message(2003);
    // The last value asks for the expunge, so 2001 gets a sync alone and 2003 gets both. Folder
    // 2999 has no row, and its deletes affect nothing.
    Record({{1001, 2001, false}, {1001, 2003, true}, {1001, 2999, true}});
    Form->EmptyMailTrashesOnExit();
    // The empty folder 2999 queues nothing.
    EXPECT_EQ(Queued, QStringList({QStringLiteral("MailSyncFolder 1001 2001"), QStringLiteral("MailSyncFolder 1001 2003"),
                                   QStringLiteral("MailExpunge 1001 2003")}));
    EXPECT_EQ(Count("select count(*) from MailFolderView where idFolder=:P0", 2001), 1);
}

// A folder whose emptying fails keeps its messages and queues nothing; the
// next folder is still emptied.
TEST_F(UpdatesDBTest, aFailedEmptyingKeepsTheFolderWholeAndGoesOnWithTheNext) {
    ASSERT_TRUE(Open());
    Account();
    Folder(2001, 0);
    Folder(2002, 2001);
    Folder(2003, 0);
    Message(2001);
    Message(2003);
    Record({{1001, 2001, true}, {1001, 2003, true}});
    Refused = 2001;
    Form->EmptyMailTrashesOnExit();
    EXPECT_EQ(Count("select count(*) from MessageView where idFolder=:P0", 2001), 1);
    EXPECT_EQ(Count("select count(*) from MailFolderView where idParent=:P0", 2001), 1);
    EXPECT_EQ(Count("select count(*) from MessageView where idFolder=:P0", 2003), 0);
    EXPECT_EQ(Queued, QStringList({QStringLiteral("MailSyncFolder 1001 2003"), QStringLiteral("MailExpunge 1001 2003")}));
}

TEST_F(UpdatesDBTest, theCloseEmptiesTheFoldersBeforeWaitingForTheMailThreads) {
    ASSERT_TRUE(Open());
    Account();
    Folder(2001, 0);
    Message(2001);
    Record({{1001, 2001, true}});
    vexatest::TMailManagersShellFake managers;
    managers.AccountCount = [] { return 1; };
    int waits = 0;
    managers.Busy = [&] {
        ++waits;
        // Checked inside the callback because the order shows here; once the close is over, the
        // queue would look the same either way.
        EXPECT_EQ(Queued.size(), 2) << "queued before the wait";
        // Not busy at the first question, so the wait ends there and the count stays at 1.
        return false;
    };
    Form->DBClose(true);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(Queued, QStringList({QStringLiteral("MailSyncFolder 1001 2001"), QStringLiteral("MailExpunge 1001 2001")}));
}

TEST_F(UpdatesDBTest, anAddressFindsItsContactThroughTheSenderPicturesMadeBeforeTheOpen) {
    // Asked before any database is open: no contact, and no connection kept.
    EXPECT_EQ(Form->AddressContactID(QStringLiteral("ann@example.org")), 0);
    EXPECT_EQ(Form->SenderPictures().Main(), nullptr);
    ASSERT_TRUE(Open());
    qint64 ann = 0;
    {
        TContactList contacts(*Form->FDB);
        TContact* c = contacts.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(5, QStringLiteral("ann@example.org"));
        contacts.Store(false);
        ann = c->idItem();
    }
    // The same address was answered with 0 before the open, so the pictures are told of the change
    // before they are asked again.
    Form->SenderPictures().ContactsChanged();
    // The name around the address and the different case of its letters don't keep it from
    // matching.
    EXPECT_EQ(Form->AddressContactID(QStringLiteral("Ann <Ann@Example.org>")), ann);
    EXPECT_EQ(Form->AddressContactID(QStringLiteral("bob@example.org")), 0);
    // A contact stored later is found once the pictures hear of the change.
    qint64 bob = 0;
    {
        TContactList contacts(*Form->FDB);
        TContact* c = contacts.AddNew();
        // The address sits in field 14 here and in field 5 for Ann; a look-up has to find either.
        c->SetFieldByID(14, QStringLiteral("bob@example.org"));
        contacts.Store(false);
        bob = c->idItem();
    }
    Form->SenderPictures().ContactsChanged();
    EXPECT_EQ(Form->AddressContactID(QStringLiteral("bob@example.org")), bob);
}

} // namespace vexashelltest
