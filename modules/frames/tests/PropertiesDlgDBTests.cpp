// The properties dialog over a real database: stamps and the ten-second
// rule, a contact's mail rows, a message's size, trash rows, the versions
// list with its sorting, preview and restore, and mail folders counted with
// their quota, unread-count and auto-archive choices.
#include "modules/frames/PropertiesDlg.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/History.h"
#include "core/items/Trash.h"
#include "core/items/VexaItemList.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ShellServices.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Gives the message below a list of the right item type and the database. Nothing is ever loaded
// through it.
class PropsTestMessageList : public TVexaItemList {
public:
    explicit PropsTestMessageList(TDB& DB) : TVexaItemList(DB, itMessage) {}
    void LoadFromSQL(TSQL&) override {}
};

// A message as the mail part would hand it over: only its id and subject.
class PropsTestMessage : public TVexaItem {
public:
    // Sets the fields directly instead of loading them, so anything else the dialog shows about
    // the message has to come from the database row with this id.
    PropsTestMessage(PropsTestMessageList& List, qint64 ID) : TVexaItem(List, TForLoading{}) {
        FidItem = ID;
        FSubject = QStringLiteral("Hello");
    }
    QString GetFullText() override { return FSubject; }
    void LoadFromSQL(TSQL&) override {}
    void Store(bool) override {}
};

// Supplies the language texts the expectations are written in, and helpers that write rows
// straight into the database views, so each test controls stamps, sizes and folder trees exactly.
class PropertiesDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{10, QStringLiteral("OK")},
                      {184, QStringLiteral("Properties")},
                      {185, QStringLiteral("Created:")},
                      {186, QStringLiteral("Changed:")},
                      {187, QStringLiteral("Deleted:")},
                      {179, QStringLiteral("me")},
                      {188, QStringLiteral("by")},
                      {189, QStringLiteral("Never")},
                      {405, QStringLiteral("Name")},
                      {406, QStringLiteral("Date")},
                      {6852, QStringLiteral("Editor")},
                      {6144, QStringLiteral("counting")},
                      {6145, QStringLiteral("Folder:")},
                      {6146, QStringLiteral("Messages:")},
                      {6147, QStringLiteral("Folder properties")},
                      {6148, QStringLiteral("Size:")},
                      {6149, QStringLiteral("(%s with subfolders)")},
                      {6164, QStringLiteral("%s of %s used (%.1f%%)")},
                      {6403, QStringLiteral("Account:")}});
        InstallMailModel();
    }
    void TearDown() override {
        // Hooks, openers and the Alt query are global, and the tests install lambdas that refer to
        // their own local variables. They are cleared here so that no later test can call into a
        // finished one.
        for (int k = 0; k < 6; ++k) SetModalEditorHook(TModalEditorKind(k), {});
        SetLinkOpeners({}, {});
        SetAltKeyQuery({});
        FormsDBTest::TearDown();
    }

    // Writes the row by SQL instead of storing a contact, because the tests need exact stamps for
    // creation and change. The subject is pasted into the statement, so it must not contain a
    // quote.
    qint64 InsertContact(const QString& Subject, const QString& Created, const QString& Changed) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                            "STATUS, CREATED, LASTCHANGED) values (%1, 1, -1, -1, '%2', 0, timestamp '%3', "
                            "timestamp '%4')")
                 .arg(id)
                 .arg(Subject, Created, Changed));
        return id;
    }
    // Returns null unless exactly one contact was loaded. The pointer comes out of List, so the
    // list has to be kept for as long as the contact is used.
    TContact* LoadContact(TContactList& List, qint64 ID) {
        List.Load(QString::number(ID));
        return List.Count() == 1 ? static_cast<TContact*>(List.Get(0)) : nullptr;
    }
    // An empty Sent or Received is stored as null, which is how a test makes a message sent only
    // or received only. MsgSize is 1234 plus the length of the body, so "body" gives 1238.
    qint64 AddMessage(qint64 Folder, const QString& Body, const QString& Sent, const QString& Received) {
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                            "Headers, Body, BodyText, Sent, Received, MsgSize) values (%1, 0, %2, 0, "
                            "current_timestamp, 'm', 'H', '%3', '', %4, %5, %6)")
                 .arg(id)
                 .arg(Folder)
                 .arg(Body)
                 .arg(Sent.isEmpty() ? QStringLiteral("null") : QStringLiteral("timestamp '%1'").arg(Sent))
                 .arg(Received.isEmpty() ? QStringLiteral("null") : QStringLiteral("timestamp '%1'").arg(Received))
                 .arg(1234 + Body.size()));
        return id;
    }
    // The tests use type 0 for the address of a received message, and types 1 and 2 for addresses
    // of sent ones.
    void AddAddress(qint64 Message, const QString& Email, int Type) {
        Exec(QStringLiteral("insert into MessageEmailView (idMessage, Email, EmailType) values (%1, '%2', %3)")
                 .arg(Message)
                 .arg(Email)
                 .arg(Type));
    }
    // The new id also serves as the account index, so accounts keep the order in which they were
    // added.
    qint64 AddMailAccount(const QString& Name) {
        const qint64 id = ++RowID;
        Exec(QStringLiteral("insert into MailAccountView (idAccount, Name, AccountIndex) values (%1, '%2', %1)")
                 .arg(id)
                 .arg(Name));
        return id;
    }
    // Parent 0 makes a folder at the top of the account. DeleteDays is the folder's own value,
    // which for a spam folder differs from the one kept with the account.
    qint64 AddFolder(qint64 Account, const QString& Name, qint64 Parent = 0, int DeleteDays = 0) {
        const qint64 id = ++RowID;
        Exec(QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, FolderIndex, SyncType, "
                            "DeleteDays) values (%1, %2, %3, '%4', 0, 0, %5)")
                 .arg(id)
                 .arg(Parent)
                 .arg(Account)
                 .arg(Name)
                 .arg(DeleteDays));
        return id;
    }
    // Loads accounts and then folders from the database on each call, so a fresh View shows what
    // was really stored. Gives null for an unknown account.
    TMailFolder* Folder(TMailFolderView& View, qint64 Account, qint64 ID) {
        View.LoadAll();
        View.LoadFolders();
        TMailAccount* account = View.FAccounts.FindAccount(Account);
        return account ? account->FindFolder(ID) : nullptr;
    }
    // A folder for messages that only need to exist.
    qint64 MessageFolder() {
        // Created on first use and then shared by the messages of one test. Each test runs on a
        // new fixture object, so the field starts at 0 again.
        if (FMessageFolder == 0) FMessageFolder = AddFolder(AddMailAccount(QStringLiteral("Mail")), QStringLiteral("Box"));
        return FMessageFolder;
    }
    // Counted up before use, so the first id is 101. Accounts and folders draw from the same
    // counter and never share an id, which keeps a mix-up of the two from going unnoticed.
    qint64 RowID = 100;
    qint64 FMessageFolder = 0;
};

TEST_F(PropertiesDlgDBTest, aStampWithinTenSecondsIsNeverAndALocalDatabaseNamesNobody) {
    // Nine seconds lie between creation and change, just inside the ten-second rule, so the
    // contact counts as never changed. The second contact, eleven seconds apart, lies just outside
    // and shows its stamp.
    const qint64 id = InsertContact(QStringLiteral("Ann"), QStringLiteral("2024-03-01 10:00:00"),
                                    QStringLiteral("2024-03-01 10:00:09"));
    TContactList list(*Main);
    TContact* contact = LoadContact(list, id);
    ASSERT_TRUE(contact);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Ann Properties"));
        EXPECT_EQ(d->Val2->text(), QStringLiteral("Never"));
        EXPECT_FALSE(d->Val1->text().contains(QStringLiteral(" by "))) << "no creator name on a local database";
        // On a local database these labels are not merely hidden but never created, so code that
        // uses them has to expect null.
        EXPECT_EQ(d->FUsersLab, nullptr);
        EXPECT_EQ(d->FChangeLab, nullptr);
        EXPECT_TRUE(d->HistoryLV->isColumnHidden(2)) << "no editor column";
        EXPECT_TRUE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->HistoryTS)));
        EXPECT_FALSE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->ArchiveTS)));
        EXPECT_FALSE(d->ReceivedLab->isVisible());
        EXPECT_FALSE(d->SentLab->isVisible()) << "a contact without mail shows no mail rows";
        d->OKBtn->click();
    });
    ShowItemProperties(*contact);
    EXPECT_TRUE(*handled);

    const qint64 later = InsertContact(QStringLiteral("Bo"), QStringLiteral("2024-03-01 10:00:00"),
                                       QStringLiteral("2024-03-01 10:00:11"));
    // A list of its own, so the first contact and its list stay untouched while the second is
    // loaded.
    TContactList other(*Main);
    TContact* changed = LoadContact(other, later);
    handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_NE(d->Val2->text(), QStringLiteral("Never"));
        EXPECT_EQ(d->Val2->text(), DateTimeToStr(changed->LastChanged()));
        d->OKBtn->click();
    });
    ShowItemProperties(*changed);
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesDlgDBTest, aContactsMailRowsLinkTheNewestMessages) {
    TContactList list(*Main);
    TContact* contact = list.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Cy"));
    // Mixed case on purpose: the messages below carry the address in lower case, so the mail rows
    // appear only if the comparison ignores case.
    contact->SetFieldByID(11, QStringLiteral("Cy@Example.org"));
    list.Store(false);
    const qint64 older = AddMessage(MessageFolder(), QStringLiteral("a"), QStringLiteral("2024-01-01 08:00:00"), {});
    AddAddress(older, QStringLiteral("cy@example.org"), 1);
    // The newer message has another address type than the older one. Both count as sent, and only
    // the later of the two may be linked.
    const qint64 newer = AddMessage(MessageFolder(), QStringLiteral("b"), QStringLiteral("2024-02-01 08:00:00"), {});
    AddAddress(newer, QStringLiteral("cy@example.org"), 2);
    qint64 edited = 0;
    qint64 selected = 0;
    int module = -1;
    bool alt = false;
    // The first opener selects an item in a module, the second opens it for editing. Each stores
    // its id in a variable of its own, so the test can tell which of them ran.
    SetLinkOpeners([&](int Module, qint64 ID, const QString&) {
                       module = Module;
                       selected = ID;
                   },
                   [&](qint64 ID, const QString&) { edited = ID; });
    // Reads the local variable at each call, so the handler can press and release Alt by changing
    // it while the dialog is open.
    SetAltKeyQuery([&] { return alt; });
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_FALSE(d->ReceivedLab->isVisible());
        ASSERT_TRUE(d->SentLab->isVisible()) << "only sent mail";
        EXPECT_EQ(d->SentLab->pos(), d->ReceivedLab->pos()) << "in the first mail row's place";
        EXPECT_EQ(d->SentCap->pos(), d->ReceivedCap->pos());
        // TDateTime counts days, so 8 o'clock is 8/24 of a day added to the date. The date is that
        // of the newer message.
        EXPECT_TRUE(d->SentLab->text().contains(DateTimeToStr(TDateTime::EncodeDate(2024, 2, 1).Value() + 8 / 24.0)));
        // The signal is raised directly, which spares the test from finding the link on screen.
        // Without Alt the message opens for editing; with Alt, after the next line, it is selected
        // in the mail module.
        emit d->SentLab->linkActivated(QString::number(newer));
        alt = true;
        emit d->SentLab->linkActivated(QString::number(newer));
        d->OKBtn->click();
    });
    ShowItemProperties(*contact);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(edited, newer);
    EXPECT_EQ(selected, newer);
    EXPECT_EQ(module, miMail);

    // With a received message the first mail row is taken, so the sent row has to move from there
    // to its own place below.
    const qint64 received = AddMessage(MessageFolder(), QStringLiteral("c"), {}, QStringLiteral("2024-03-01 08:00:00"));
    AddAddress(received, QStringLiteral("cy@example.org"), 0);
    handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_TRUE(d->ReceivedLab->isVisible());
        EXPECT_TRUE(d->SentLab->isVisible());
        EXPECT_GT(d->SentLab->y(), d->ReceivedLab->y());
        // The label's text carries the message id as the link target, the same value that
        // linkActivated hands over above.
        EXPECT_TRUE(d->ReceivedLab->text().contains(QString::number(received)));
        d->OKBtn->click();
    });
    ShowItemProperties(*contact);
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesDlgDBTest, aMessageShowsItsSizeAndNoVersions) {
    // The body has 4 characters, so the stored size is 1234 + 4 = 1238, the number expected in the
    // dialog. The message object itself is never given a size.
    const qint64 id = AddMessage(MessageFolder(), QStringLiteral("body"), QStringLiteral("2024-01-01 08:00:00"), {});
    PropsTestMessageList list(*Main);
    PropsTestMessage message(list, id);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_TRUE(d->Cap3->isVisible());
        EXPECT_EQ(d->Cap3->text(), QStringLiteral("Size:"));
        EXPECT_EQ(d->Val3->text(), SizeToText(1238, 0));
        EXPECT_FALSE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->HistoryTS)));
        d->OKBtn->click();
    });
    ShowItemProperties(message);
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesDlgDBTest, versionsSortByTheHeaderPreviewThroughTheHookAndRestoreCloses) {
    const qint64 id = InsertContact(QStringLiteral("v1"), QStringLiteral("2024-01-01 10:00:00"),
                                    QStringLiteral("2024-01-02 10:00:00"));
    // Each update of the contact leaves its former state behind as a version. After two updates
    // the contact is "v3", and the versions are "v1" and "v2".
    Exec(QStringLiteral("update CONTACTEDITVIEW set SUBJECT='v2', LASTCHANGED=timestamp '2024-01-03 10:00:00' "
                        "where IDCONTACT=%1")
             .arg(id));
    Exec(QStringLiteral("update CONTACTEDITVIEW set SUBJECT='v3', LASTCHANGED=timestamp '2024-01-04 10:00:00' "
                        "where IDCONTACT=%1")
             .arg(id));
    // The editor of the older version no longer exists.
    Exec(QStringLiteral("update HISTCONTACTS set IDEDITOR=4242 where IDCONTACT=%1 and IDHISTORY=(select min(IDHISTORY) "
                        "from HISTCONTACTS where IDCONTACT=%1)")
             .arg(id));
    TContactList list(*Main);
    TContact* contact = LoadContact(list, id);
    ASSERT_TRUE(contact);
    QList<qint64> previewed;
    // Reads the first column in display order, so each comparison checks the number of rows, their
    // titles and the sorting at once.
    const auto titles = [](QTreeWidget* Tree) {
        QStringList out;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i) out << Tree->topLevelItem(i)->text(0);
        return out;
    };
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        ASSERT_EQ(d->HistoryLV->topLevelItemCount(), 2);
        EXPECT_TRUE(d->EmptyLab->isHidden());
        EXPECT_EQ(titles(d->HistoryLV), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")})) << "newest first";
        // Column 2 names the editor: language text 179 stands for the user's own changes. The
        // older version was given an editor id that belongs to nobody and stays blank.
        EXPECT_EQ(d->HistoryLV->topLevelItem(0)->text(2), QStringLiteral("me"));
        EXPECT_TRUE(d->HistoryLV->topLevelItem(1)->text(2).isEmpty()) << "an editor that is gone has no name";
        EXPECT_FALSE(d->PreviewBtn->isEnabled());
        EXPECT_FALSE(d->RestoreBtn->isEnabled()) << "no version focused";
        EXPECT_TRUE(d->SettingsBtn->isHidden()) << "no options dialog";
        // The list starts sorted by date with the newest first. A click on the same column
        // reverses it and a second one turns it back, while a click on the title column starts
        // ascending.
        d->HeaderClick(1);
        EXPECT_EQ(titles(d->HistoryLV), (QStringList{QStringLiteral("v1"), QStringLiteral("v2")})) << "oldest first";
        d->HeaderClick(1);
        EXPECT_EQ(titles(d->HistoryLV), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")}));
        d->HeaderClick(0);
        EXPECT_EQ(titles(d->HistoryLV), (QStringList{QStringLiteral("v1"), QStringLiteral("v2")})) << "by title";
        // Restore needs only a focused version. Preview needs an installed contact editor too, and
        // so stays disabled until the hook is set for the second dialog.
        d->HistoryLV->setCurrentItem(d->HistoryLV->topLevelItem(0));
        EXPECT_FALSE(d->PreviewBtn->isEnabled()) << "no contact editor installed";
        EXPECT_TRUE(d->RestoreBtn->isEnabled());
        d->OKBtn->click();
    });
    ShowItemProperties(*contact);
    EXPECT_TRUE(*handled);

    // The hook receives the id of the version, not of the contact, and History set to true says
    // so.
    SetModalEditorHook(TModalEditorKind::Contact, [&](TDB&, qint64 ID, bool History) {
        EXPECT_TRUE(History);
        previewed << ID;
        return false;
    });
    // Loaded separately from the dialog to learn the id the preview should pass. The list has the
    // newest version first, so index 1 is "v1".
    THistoryList versions(*Main);
    versions.Load(id);
    ASSERT_EQ(versions.Count(), 2);
    const qint32 oldest = versions[1]->idHistory;
    handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        // A new dialog starts with the newest first again, whatever order the last one was left
        // in, so row 1 is "v1".
        d->HistoryLV->setCurrentItem(d->HistoryLV->topLevelItem(1));
        ASSERT_TRUE(d->PreviewBtn->isEnabled());
        d->PreviewBtn->click();
        d->RestoreBtn->click();
        EXPECT_FALSE(d->isVisible()) << "restore closes at once";
    });
    ShowItemProperties(*contact);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(previewed, QList<qint64>{oldest});
    // Read from the database instead of from the contact object: restoring has written the old
    // subject over "v3".
    EXPECT_EQ(Main->ReadFieldAsUTF8String(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("v1"));
}

TEST_F(PropertiesDlgDBTest, aTrashRowShowsItsDeletedStampAndItsKindsVersions) {
    // The row is filled by hand and never stored in the trash, as the dialog takes its stamps and
    // title from the object.
    TDeletedItemList trash(*Main);
    TDeletedItem stored(trash);
    TDeletedItem* row = &stored;
    row->ItemType = itNote;
    // A fresh id that no version refers to. The versions page is still shown, because notes are a
    // kind that has versions, but only its label for an empty list appears.
    row->idItem = NewItemID(itNote);
    row->Subject = QStringLiteral("Gone");
    row->Created = TDateTime::EncodeDate(2024, 1, 1);
    row->LastChanged = TDateTime::EncodeDate(2024, 1, 2);
    row->Deleted = TDateTime::EncodeDate(2024, 1, 3);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Gone Properties"));
        // The third row is shared: a message or folder shows its size there, a trash row the time
        // of deletion.
        EXPECT_EQ(d->Cap3->text(), QStringLiteral("Deleted:"));
        EXPECT_EQ(d->Val3->text(), DateTimeToStr(TDateTime::EncodeDate(2024, 1, 3)));
        EXPECT_TRUE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->HistoryTS)));
        EXPECT_FALSE(d->EmptyLab->isHidden()) << "no versions";
        d->OKBtn->click();
    });
    ShowDeletedItemProperties(*row);
    EXPECT_TRUE(*handled);
}

TEST_F(PropertiesDlgDBTest, foldersAreCountedWithTheirSubFoldersAndTheirQuota) {
    const qint64 account = AddMailAccount(QStringLiteral("Work"));
    const qint64 inbox = AddFolder(account, QStringLiteral("INBOX"));
    // Projects lies in INBOX and Old in Projects, so the totals are right only if the count goes
    // down more than one level. Plain stands apart and must not be counted with them.
    const qint64 sub = AddFolder(account, QStringLiteral("Projects"), inbox);
    const qint64 deeper = AddFolder(account, QStringLiteral("Old"), sub);
    const qint64 plain = AddFolder(account, QStringLiteral("Plain"));
    AddMessage(inbox, QStringLiteral("12345"), QStringLiteral("2024-01-01 08:00:00"), {});
    AddMessage(inbox, QStringLiteral("1"), QStringLiteral("2024-01-01 08:00:00"), {});
    AddMessage(sub, QStringLiteral("22"), QStringLiteral("2024-01-01 08:00:00"), {});
    AddMessage(deeper, QStringLiteral("333"), QStringLiteral("2024-01-01 08:00:00"), {});
    AddMessage(plain, QStringLiteral("4"), QStringLiteral("2024-01-01 08:00:00"), {});
    // Each row: headers (1) + body + text (0) + 2000.
    const qint64 inboxSize = (1 + 5 + 2000) + (1 + 1 + 2000);
    // The two sub-folder messages take 2003 + 2004 = 4007, and the inbox's own take 2006 + 2002 =
    // 4008, so the total with sub-folders is 8015.
    const qint64 subSize = (1 + 2 + 2000) + (1 + 3 + 2000);
    TMailFolderView view(*Main);
    TMailFolder* folder = Folder(view, account, inbox);
    ASSERT_TRUE(folder);
    // Use above the limit: 1500 of 1000 is 150%. The text tells the true percentage, while the bar
    // stops at its end.
    folder->QuotaUsage = 1500;
    folder->QuotaLimit = 1000;
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        // Counting goes on after the dialog is shown, so events have to be processed until it has
        // finished before counts and sizes can be compared.
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return !d->FCounting && d->FSize != 0; }));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Folder properties"));
        EXPECT_EQ(d->Cap1->text(), QStringLiteral("Folder:"));
        EXPECT_EQ(d->Val1->text(), QStringLiteral("Inbox"));
        // Two messages of its own, plus one in Projects and one in Old, make four with
        // sub-folders.
        EXPECT_EQ(d->Val2->text(), QStringLiteral("2 (4 with subfolders)"));
        EXPECT_EQ(d->Val3->text(), SizeToText(inboxSize, 0) + QStringLiteral(" (") +
                                       SizeToText(inboxSize + subSize, 0) + QStringLiteral(" with subfolders)"));
        // The values have to start at least 20 pixels past the end of the caption, measured with
        // its own font, so a longer caption pushes them to the right instead of running into them.
        EXPECT_GE(d->Val1->x(), d->Cap2->x() + d->Cap2->fontMetrics().horizontalAdvance(d->Cap2->text()) + 20);
        EXPECT_TRUE(d->QuotaGB->isVisible());
        EXPECT_EQ(d->QuotaPB->value(), 1000) << "held at the end of the bar";
        EXPECT_TRUE(d->QuotaLab->text().contains(QStringLiteral("150.0%"))) << d->QuotaLab->text().toStdString();
        EXPECT_FALSE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->HistoryTS)));
        EXPECT_TRUE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->ArchiveTS)));
        d->OKBtn->click();
    });
    // The cast selects the overload for mail folders.
    ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
    EXPECT_TRUE(*handled);

    // A limit of 0 or -1 means there is no quota to show, so the whole group stays hidden.
    for (const qint64 limit : {qint64(0), qint64(-1)}) {
        TMailFolder* other = Folder(view, account, plain);
        other->QuotaUsage = limit;
        other->QuotaLimit = limit;
        handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
            ASSERT_TRUE(vexauitest::SpinUntil([&] { return !d->FCounting && d->FSize != 0; }));
            EXPECT_EQ(d->Val2->text(), QStringLiteral("1")) << "no sub-folders: the plain count";
            EXPECT_EQ(d->Val3->text(), SizeToText(1 + 1 + 2000, 0));
            EXPECT_FALSE(d->QuotaGB->isVisible());
            d->OKBtn->click();
        });
        ShowItemProperties(static_cast<TMailFolderBase&>(*other));
        EXPECT_TRUE(*handled);
    }
}

TEST_F(PropertiesDlgDBTest, specialFoldersAndTheChoicesOKStores) {
    const qint64 account = AddMailAccount(QStringLiteral("Home"));
    // The folder's own value of 5 differs from the 14 days set with the account below, so the
    // dialog shows which of the two it reads.
    const qint64 spam = AddFolder(account, QStringLiteral("Spam"), 0, 5);
    const qint64 templates = AddFolder(account, QStringLiteral("Templates"));
    const qint64 archive = AddFolder(account, QStringLiteral("Archive"));
    const qint64 top = AddFolder(account, QStringLiteral("Top"));
    const qint64 child = AddFolder(account, QStringLiteral("Child"), top);
    const qint64 grandchild = AddFolder(account, QStringLiteral("Grandchild"), child);
    // What makes a folder special is its id in the account's row and not its name, so the ids are
    // entered there before any view is loaded.
    Exec(QStringLiteral("update MailAccountView set SpamFolder=%1, TemplatesFolder=%2, ArchiveFolder=%3 where "
                        "idAccount=%4")
             .arg(spam)
             .arg(templates)
             .arg(archive)
             .arg(account));
    {
        // A view of its own, gone at the end of the block: the 14 days reach the dialog only by
        // being stored and read again.
        TMailFolderView view(*Main);
        TMailFolder* folder = Folder(view, account, spam);
        ASSERT_TRUE(folder);
        static_cast<TMailAccount*>(folder->GetAccount())->SetSpamDeleteDays(14);
        folder->GetAccount()->Store(false);
    }
    // The templates and archive folders offer no auto-archive page at all, unlike the spam folder
    // that follows.
    for (const qint64 id : {templates, archive}) {
        TMailFolderView view(*Main);
        TMailFolder* folder = Folder(view, account, id);
        auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
            EXPECT_FALSE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->ArchiveTS)));
            d->OKBtn->click();
        });
        ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
        EXPECT_TRUE(*handled);
    }
    {
        TMailFolderView view(*Main);
        TMailFolder* folder = Folder(view, account, spam);
        auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
            ASSERT_TRUE(vexauitest::SpinUntil([&] { return !d->FCounting; }));
            EXPECT_EQ(d->DaysEd->value(), 14) << "the account's spam days, not the folder's own";
            EXPECT_TRUE(d->ArchiveRB->isChecked());
            d->DaysEd->setValue(21);
            d->OKBtn->click();
        });
        ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
        EXPECT_TRUE(*handled);
        // Read through a new view, since the first one would show the changed object even if
        // nothing had been written.
        TMailFolderView again(*Main);
        EXPECT_EQ(Folder(again, account, spam)->GetDeleteDays(), 21) << "stored with the account";
    }
    // The show-unread choice goes down the sub-folders; the archive choice is
    // kept although General is the page on display at OK.
    TMailFolderView view(*Main);
    TMailFolder* folder = Folder(view, account, top);
    // Only the child is switched off, and only in memory. The top folder and the grandchild still
    // show their unread count, which gives the dialog a mixed state to display.
    folder->FolderList().FindFolder(child)->SetShowUnread(false);
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return !d->FCounting; }));
        EXPECT_EQ(d->ShowUnreadCB->checkState(), Qt::PartiallyChecked) << "a sub-folder differs";
        // The top folder was added with 0 days, which means no archiving; the choice between
        // moving and deleting is disabled until archiving is chosen.
        EXPECT_TRUE(d->NoArchiveRB->isChecked());
        EXPECT_FALSE(d->MoveRB->isEnabled());
        d->PageControl->setCurrentWidget(d->ArchiveTS);
        d->ArchiveRB->click();
        // Choosing to archive fills in 30 days in place of 0, as 0 would mean not to archive.
        EXPECT_EQ(d->DaysEd->value(), 30);
        EXPECT_TRUE(d->MoveRB->isEnabled());
        d->MoveRB->setChecked(true);
        d->PageControl->setCurrentWidget(d->GeneralTS);
        d->ShowUnreadCB->setCheckState(Qt::Unchecked);
        // The box ends up checked, no longer partly checked, so OK has a definite value to pass
        // down to all sub-folders.
        d->ShowUnreadCB->setCheckState(Qt::Checked);
        d->OKBtn->click();
    });
    ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
    EXPECT_TRUE(*handled);
    TMailFolderView stored(*Main);
    // The grandchild lies two levels down, and the child was the one switched off. All three are
    // read from the database again.
    for (const qint64 id : {top, child, grandchild}) EXPECT_TRUE(Folder(stored, account, id)->GetShowUnread()) << id;
    TMailFolder* reread = Folder(stored, account, top);
    EXPECT_EQ(reread->GetDeleteDays(), 30);
    EXPECT_TRUE(reread->GetAutoArchive());

    // Do not archive: 0 days.
    handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return !d->FCounting; }));
        // Going back to no archiving sets the days to 0, and that 0 is what marks the choice once
        // stored.
        d->NoArchiveRB->click();
        EXPECT_EQ(d->DaysEd->value(), 0);
        d->OKBtn->click();
    });
    ShowItemProperties(static_cast<TMailFolderBase&>(*reread));
    TMailFolderView last(*Main);
    EXPECT_EQ(Folder(last, account, top)->GetDeleteDays(), 0);
}

TEST_F(PropertiesDlgDBTest, settingsClosesTheDialogAndOpensTheVersionsPageOfTheOptions) {
    const qint64 id = InsertContact(QStringLiteral("Opt"), QStringLiteral("2024-01-01 10:00:00"),
                                    QStringLiteral("2024-01-02 10:00:00"));
    TContactList list(*Main);
    TContact* contact = LoadContact(list, id);
    ASSERT_TRUE(contact);
    QStringList pages;
    bool closedFirst = false;
    // The hook runs in the middle of the click on the settings button, so this is the moment to
    // see whether the dialog has already gone.
    SetShowOptionsDialogHook([&](const QString& Page) {
        closedFirst = vexauitest::VisibleTopLevel<TPropertiesDialog>() == nullptr;
        pages << Page;
    });
    auto handled = Once<TPropertiesDialog>([&](TPropertiesDialog* d) {
        EXPECT_FALSE(d->SettingsBtn->isHidden());
        // No OK here: the button itself has to close the dialog, or ShowItemProperties would not
        // return.
        d->SettingsBtn->click();
    });
    ShowItemProperties(*contact);
    // TearDown does not clear this hook, and it refers to local variables of this test, so it is
    // removed here. While it is set, the settings button is offered in the dialog.
    SetShowOptionsDialogHook({});
    EXPECT_TRUE(*handled);
    EXPECT_EQ(pages, QStringList{QStringLiteral("PrevVersionsTS")});
    EXPECT_TRUE(closedFirst);
}

} // namespace
