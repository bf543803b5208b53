// The mail side of the global search on a real database: where a result
// message lies, the mail view's cells, the texts a replacement may change
// (drafts and templates only; here a draft) and their storing, the messages as files and
// the forward through the composer seam.

#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/GlobalSearchMail.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vexatest::MailModelDBTest;

// Runs the global search's mail adapter against a real database holding one account, "Home", with
// its default folders. Each test stores raw MIME messages through the mail model, keeps only their
// ids, and then asks the adapter about them by id or by folder. Results are checked through the
// adapter's answers, a freshly loaded message list or plain SQL on MessageView. Tests that load a
// result item call the adapter's Accounts with the database first. The adapter, the account list
// and the process's editor hook are given up again after each test, in that order of dependence on
// the base fixture's database.
class GlobalSearchMailDBTest : public MailModelDBTest {
protected:
    // The base set-up has to come first, since the account list is built on its DB. The folders
    // are created and stored here because Stored looks them up by type for every message.
    void SetUp() override {
        MailModelDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        Account->CreateDefaultFolders();
        Account->StoreFolders(false);
        Account->Store(false);
    }
    void TearDown() override {
        // The forward test installs a lambda that refers to its own local string; left in place,
        // the hook would outlive that string and reach later tests.
        SetOpenMessageEditorHook({});
        // Both objects go before the base tear-down, as the account list holds on to DB by
        // reference.
        Mail.reset();
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    // Files Raw in the account's special folder of the given type and returns the new row's id.
    // The list and its message object end with this call, so a test can reach the message only by
    // that id.
    qint64 Stored(int FolderType, const QByteArray& Raw) {
        TMessageList List(*DB);
        TMessage* M = List.AddNew();
        M->SetSourceText(Raw);
        M->SetidFolder(Account->GetSpecialFolders(FolderType));
        M->SetidAccount(Account->GetidAccount());
        M->Store(false, true, true);
        return M->idItem();
    }
    // Subject and Html are pasted in unencoded, so a subject must be plain ASCII without line
    // breaks. The empty line after Content-Type ends the headers.
    static QByteArray Raw(const char* Subject, const char* Html) {
        return QByteArray("From: Anna <anna@example.org>\r\nSubject: ") + Subject +
               "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n" + Html + "\r\n";
    }
    std::unique_ptr<TMailAccountList> Accounts;
    // Not owned here; set anew by each SetUp and not to be used once the list is gone.
    TMailAccount* Account = nullptr;
    std::unique_ptr<TGlobalSearchMailImpl> Mail = std::make_unique<TGlobalSearchMailImpl>();
};

TEST_F(GlobalSearchMailDBTest, resultMessagesTellWhereTheyLieAndFillTheMailColumns) {
    const qint64 ID = Stored(mftInbox, Raw("cat news", "<p>cat</p>"));
    Mail->Accounts(*DB);
    TVexaItem* Item = Mail->LoadResult(*DB, ID);
    ASSERT_NE(Item, nullptr);
    const QString Place = Mail->MessageLocation(*Item);
    // The place begins with the account's name and a backslash; together with the next check this
    // means a folder name must follow, not just "Home\".
    EXPECT_TRUE(Place.startsWith(QStringLiteral("Home\\"))) << Place.toStdString();
    EXPECT_FALSE(Place.endsWith(u'\\')) << Place.toStdString();
    const std::vector<qint32> Fields = Mail->MessageViewFields();
    ASSERT_FALSE(Fields.empty());
    EXPECT_NE(std::find(Fields.begin(), Fields.end(), 706), Fields.end());
    TLangTexts Texts = vexatest::MailModelTestTexts();
    // Added to the fixture's texts instead of replacing them, so the other captions stay
    // available. The caption of column 706 is expected to come from text 1902.
    Texts.insert(1902, QStringLiteral("Subject"));
    SetLangTexts(Texts);
    EXPECT_EQ(Mail->MessageFieldName(706), QStringLiteral("Subject"));
    EXPECT_EQ(Mail->MessageFieldText(*Item, 706), QStringLiteral("cat news"));
}

TEST_F(GlobalSearchMailDBTest, folderStampsAndDigestFollowWhatTheSearchedTextsAreMadeOf) {
    const qint64 Inbox = Account->GetSpecialFolders(mftInbox);
    const qint64 A = Stored(mftInbox, Raw("plums", "<p>ripe plums</p>"));
    const qint64 B = Stored(mftInbox, Raw("pears", "<p>hard pears</p>"));
    std::vector<TGlobalSearchStamp> First;
    ASSERT_TRUE(Mail->FolderStamps(*DB, Inbox, First));
    ASSERT_EQ(First.size(), 2u);
    const QByteArray Digest = Mail->FolderDigest(*DB, Inbox);
    EXPECT_FALSE(Digest.isEmpty());
    EXPECT_EQ(Mail->FolderDigest(*DB, Inbox), Digest) << "the same rows, the same digest";
    const std::vector<TGlobalSearchMessage> Both = Mail->Messages(*DB, {A, B});
    ASSERT_EQ(Both.size(), 2u);
    for (const TGlobalSearchMessage& M : Both)
        EXPECT_TRUE(M.BodyText.contains(M.ID == A ? QStringLiteral("ripe plums") : QStringLiteral("hard pears")));
    // Looks a stamp up by id, so the checks don't depend on the row order; 0 stands for an id
    // without a row.
    const auto stampOf = [](const std::vector<TGlobalSearchStamp>& Rows, qint64 ID) {
        for (const TGlobalSearchStamp& R : Rows)
            if (R.ID == ID) return R.Stamp;
        return quint64(0);
    };
    {
        // A new text for one message: its stamp and the digest change, the other's stamp stays.
        TMessageList List(*DB);
        List.Load(QString::number(A));
        ASSERT_EQ(List.Count(), 1);
        auto* M = static_cast<TMessage*>(List.Get(0));
        M->SetSourceText(Raw("plums", "<p>sour plums and more of them</p>"));
        M->Store(false, true, true);
    }
    std::vector<TGlobalSearchStamp> Second;
    ASSERT_TRUE(Mail->FolderStamps(*DB, Inbox, Second));
    EXPECT_NE(stampOf(Second, A), stampOf(First, A));
    EXPECT_EQ(stampOf(Second, B), stampOf(First, B));
    // Kept as the new baseline: the removal below must differ from this digest, not merely from
    // the first one.
    const QByteArray Changed = Mail->FolderDigest(*DB, Inbox);
    EXPECT_NE(Changed, Digest);
    // A message that goes: one row fewer, another digest.
    DB->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), B, false);
    std::vector<TGlobalSearchStamp> Third;
    ASSERT_TRUE(Mail->FolderStamps(*DB, Inbox, Third));
    ASSERT_EQ(Third.size(), 1u);
    EXPECT_EQ(Third[0].ID, A);
    EXPECT_NE(Mail->FolderDigest(*DB, Inbox), Changed);
    EXPECT_TRUE(Mail->Messages(*DB, {B}).empty());
}

TEST_F(GlobalSearchMailDBTest, deletedResultsGoToDeletedItemsReadOrWithShiftForGood) {
    const qint64 Inbox = Account->GetSpecialFolders(mftInbox);
    const qint64 Trash = Account->GetSpecialFolders(mftDeletedItems);
    // Without a real Deleted Items folder the comparisons below would prove nothing.
    ASSERT_GT(Trash, 0);
    const qint64 A = Stored(mftInbox, Raw("one", "<p>one</p>"));
    const qint64 B = Stored(mftInbox, Raw("two", "<p>two</p>"));
    // Set to unread directly in the table, so that the 0 read after the deletion shows that the
    // move marks the message read.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set Unread=1 where idMessage=:P0"), A, false);
    const auto folderOf = [&](qint64 ID) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), ID);
    };
    const auto count = [&](qint64 ID) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), ID);
    };
    Mail->DeleteMessages(*DB, {A}, false);
    EXPECT_EQ(folderOf(A), Trash) << "to the account's Deleted Items";
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Unread from MessageView where idMessage=:P0"), A), 0);
    EXPECT_EQ(folderOf(B), Inbox);
    // Already in Deleted Items: gone for good; with Shift: gone for good from anywhere.
    Mail->DeleteMessages(*DB, {A}, false);
    EXPECT_EQ(count(A), 0);
    // B still lies in the Inbox, so one call with true must remove the row that A needed two calls
    // to lose.
    Mail->DeleteMessages(*DB, {B}, true);
    EXPECT_EQ(count(B), 0);
}

TEST_F(GlobalSearchMailDBTest, theImageColumnsReadPriorityStatusFlagsAndThePlace) {
    // "X-Priority: 1" is expected to read as priority 3, while the draft without that header reads
    // as 0.
    const QByteArray Urgent = "From: Anna <anna@example.org>\r\nSubject: urgent\r\nX-Priority: 1 (Highest)\r\n"
                              "Content-Type: text/plain\r\n\r\nplease read this one soon\r\n";
    const qint64 Inbox = Stored(mftInbox, Urgent);
    const qint64 Draft = Stored(mftDrafts, Raw("draft", "<p>not sent yet</p>"));
    {
        TMessageList L(*DB);
        L.Load(QString::number(Inbox));
        auto* M = static_cast<TMessage*>(L.Get(0));
        M->SetUnread(true);
        M->SetFlagged(true);
        M->SetMessageStatus(msReply);
        M->Store(false, false, false);
    }
    Mail->Accounts(*DB);
    TGlobalSearchMessageLook Look;
    ASSERT_TRUE(Mail->MessageLook(*Mail->LoadResult(*DB, Inbox), Look));
    EXPECT_EQ(Look.Priority, 3);
    EXPECT_EQ(Look.Status, int(msReply));
    EXPECT_TRUE(Look.Unread);
    EXPECT_TRUE(Look.Flagged);
    EXPECT_TRUE(Look.FullLoaded);
    EXPECT_FALSE(Look.InFirstDrafts);
    // Look is reused on purpose: it still holds priority 3 and the flag from the first message, so
    // the checks below also show that these are overwritten.
    ASSERT_TRUE(Mail->MessageLook(*Mail->LoadResult(*DB, Draft), Look));
    EXPECT_EQ(Look.Priority, 0);
    EXPECT_FALSE(Look.Flagged);
    EXPECT_TRUE(Look.InFirstDrafts) << "the Drafts folder of the first account";
}

TEST_F(GlobalSearchMailDBTest, onlyDraftsAndTemplatesAreEditedAndStoredWithTheirNewTexts) {
    const qint64 Draft = Stored(mftDrafts, Raw("cat draft", "<p>cat <b>here</b></p>"));
    const qint64 Inbox = Stored(mftInbox, Raw("cat inbox", "<p>cat</p>"));
    Mail->Accounts(*DB);
    QString Subject, Body;
    bool IsHTML = false;
    EXPECT_FALSE(Mail->EditableTexts(*Mail->LoadResult(*DB, Inbox), Subject, Body, IsHTML));
    TVexaItem* Item = Mail->LoadResult(*DB, Draft);
    ASSERT_TRUE(Mail->EditableTexts(*Item, Subject, Body, IsHTML));
    EXPECT_EQ(Subject, QStringLiteral("cat draft"));
    EXPECT_TRUE(IsHTML);
    EXPECT_TRUE(Body.contains(QStringLiteral("cat <b>here</b>"))) << Body.toStdString();
    // The replacement works on the HTML source and on a copy of Body, because replace changes its
    // string in place: "cat <b>here</b>" becomes "dog <b>here</b>" with its tags kept.
    Mail->SetEditableTexts(*Item, QStringLiteral("dog draft"),
                           QString(Body).replace(QStringLiteral("cat"), QStringLiteral("dog")));
    Mail->StoreMessage(*DB, *Item);

    // A new list reads the message back from the database, so the checks see what was stored and
    // not the edited Item.
    TMessageList Again(*DB);
    Again.Load(QString::number(Draft));
    ASSERT_EQ(Again.Count(), 1);
    auto* M = static_cast<TMessage*>(Again.Get(0));
    EXPECT_EQ(M->GetSubject(), QStringLiteral("dog draft"));
    EXPECT_TRUE(M->GetBodyHTML().contains(QStringLiteral("dog <b>here</b>")))
        << M->GetBodyHTML().toStdString();
    // The MIME source must carry the new subject too, not just the message's fields.
    EXPECT_TRUE(M->SourceFull().contains("dog draft"));
}

TEST_F(GlobalSearchMailDBTest, messagesBecomeFilesAndAForwardGoesThroughTheComposer) {
    const qint64 ID = Stored(mftInbox, Raw("report", "<p>numbers</p>"));
    // The id 12345 has no message; it is passed over without an error, leaving one file for two
    // ids.
    const auto Files = Mail->MessageFiles(*DB, QString::number(ID) + QStringLiteral(",12345"));
    ASSERT_EQ(Files.size(), 1u);
    EXPECT_EQ(Files[0].ID, ID);
    EXPECT_EQ(Files[0].idAccount, Account->GetidAccount());
    EXPECT_EQ(Files[0].Subject, QStringLiteral("report"));
    EXPECT_TRUE(Files[0].MIME.contains("Subject: report"));
    EXPECT_TRUE(Files[0].MIME.contains("numbers"));

    // No hook is installed yet, so the call must report false.
    EXPECT_FALSE(Mail->OpenMessageEditor(Account->GetidAccount(), -1, ID, 0, GlobalSearchForward, QString()))
        << "no composer";
    QString Opened;
    SetOpenMessageEditorHook([&](qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal,
                                 TReplyType Type, const QString&) {
        // The five numbers are joined into one text so that a single comparison covers them all:
        // account 3 and message 7 would give "3 -1 7 0 " followed by the number of rtForward.
        Opened = QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(idAccount)
                     .arg(idAccNot)
                     .arg(idMessage)
                     .arg(idOriginal)
                     .arg(int(Type));
        return true;
    });
    EXPECT_TRUE(Mail->OpenMessageEditor(Account->GetidAccount(), -1, ID, 0, GlobalSearchForward, QString()));
    EXPECT_EQ(Opened,
              QStringLiteral("%1 -1 %2 0 %3").arg(Account->GetidAccount()).arg(ID).arg(int(rtForward)));
}

} // namespace
