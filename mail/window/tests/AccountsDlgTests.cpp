// The mail accounts dialog on the fixture's three accounts: the bold
// default line, deletion (stored only by OK, after the account's workers
// ended), the order written only where it changed with the shared folders
// following, Cancel, the wizard's new account, and the buttons with no
// account at all.
#include "mail/window/tests/MailWindowFixture.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/AccountsDlg.h"
#include "mail/window/MessageWindowHooks.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowBaseTest;
using vexatest::MailWindowTest;

// The user's parameter row, as the program's start makes it.
void EnsureParamRow(TDB& DB) {
    if (DB.ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")) == 0)
        DB.ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode) values (0)"), false);
}

class AccountsDlgTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // A known order and an old stamp on every row.
        int index = 0;
        TWriteTransaction tr(*DB);
        for (qint64 id : {Work.ID, Home.ID, Pop.ID}) {
            TSQL& sql = *DB->PrepareWriteSQL(
                1, QStringLiteral("update MailAccountView set AccountIndex=:P0,"
                                  "LastChanged=timestamp '2020-01-01 00:00:00' where idAccount=:P1"));
            sql.Params()[0].SetAsInteger(index++);
            sql.Params()[1].SetAsInt64(id);
            sql.ExecQuery();
        }
        tr.Commit();
        EnsureParamRow(*DB);
        DB->ExecWriteSQL(1, QStringLiteral("update ParamView set MailDefAccount=:P0"), Home.ID, false);
        Dialog = std::make_unique<TAccountsDialog>();
        Dialog->FDB = DB.get();
    }
    void TearDown() override {
        Dialog.reset();
        MessageWindowHooks().RunAccountWizard = {};
        StopMailThreads();
        SetMailManagerFactory({});
        MailWindowTest::TearDown();
    }
    QStringList Names() const {
        QStringList out;
        for (int i = 0; i < Dialog->AccountsLB->count(); ++i) out << Dialog->AccountAt(i)->GetName();
        return out;
    }
    QString BoldName() const {
        for (int i = 0; i < Dialog->AccountsLB->count(); ++i)
            if (Dialog->AccountsLB->item(i)->font().bold()) return Dialog->AccountAt(i)->GetName();
        return {};
    }
    int RowOf(const QString& Name) const { return int(Names().indexOf(Name)); }
    bool Stored(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MailAccountView where idAccount=:P0"), id) ==
               1;
    }
    QString Stamp(qint64 id) {
        return DB->ReadFieldAsString(
            QStringLiteral("select cast(LastChanged as varchar(30)) from MailAccountView where idAccount=:P0"), id);
    }
    int Index(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select AccountIndex from MailAccountView where idAccount=:P0"), id);
    }
    qint64 StoredDefault() { return DB->ReadFieldAsInt64(QStringLiteral("select MailDefAccount from ParamView")); }
    void Delete(const QString& Name) {
        Dialog->AccountsLB->setCurrentRow(RowOf(Name));
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Dialog->DeleteBtnClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6438));
        EXPECT_EQ(answers.Calls()[0].Caption, GetLangStr(82));
    }

    std::unique_ptr<TAccountsDialog> Dialog;
};

TEST_F(AccountsDlgTest, listsTheAccountsInOrderWithTheDefaultBoldAndTheButtonsOfTheSelection) {
    Dialog->FormShow();
    EXPECT_EQ(Names(), (QStringList{"Work", "Home", "Pop"}));
    EXPECT_EQ(BoldName(), QStringLiteral("Home"));
    EXPECT_TRUE(Dialog->AccountsLB->item(0)->text().startsWith(QStringLiteral("Work  (")));
    EXPECT_TRUE(Dialog->AccountsLB->item(0)->text().endsWith(u')'));
    struct TCase {
        int Row;
        bool Up, Down, SetDef;
    };
    for (const TCase& c : {TCase{0, false, true, true}, TCase{1, true, true, false}, TCase{2, true, false, true}}) {
        Dialog->AccountsLB->setCurrentRow(c.Row);
        EXPECT_TRUE(Dialog->EditBtn->isEnabled()) << c.Row;
        EXPECT_TRUE(Dialog->DeleteBtn->isEnabled()) << c.Row;
        EXPECT_EQ(Dialog->MoveUpBtn->isEnabled(), c.Up) << c.Row;
        EXPECT_EQ(Dialog->MoveDownBtn->isEnabled(), c.Down) << c.Row;
        EXPECT_EQ(Dialog->SetDefBtn->isEnabled(), c.SetDef) << c.Row;
    }
    for (QPushButton* b : Dialog->findChildren<QPushButton*>()) EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
    Dialog->AccountsLB->setCurrentRow(2);
    Dialog->SetDefBtnClick();
    EXPECT_EQ(BoldName(), QStringLiteral("Pop"));
}

TEST_F(AccountsDlgTest, deletingTheDefaultMovesTheBoldLineAndOKStoresItAfterTheWorkersEnded) {
    // A worker of Home that goes on for a while after it was told to stop.
    std::atomic<bool> ended{false};
    class TSlowWorker : public TMailThread {
    public:
        TSlowWorker(TDB& DB, qint64 id, std::atomic<bool>& Ended) : TMailThread(DB, id, mtmIMAPManager), FEnded(Ended) {}
        ~TSlowWorker() override { wait(); }

    protected:
        void Execute() override {
            while (!Cancelled()) QThread::msleep(5);
            QThread::msleep(300);
            FEnded.store(true);
        }

    private:
        std::atomic<bool>& FEnded;
    };
    SetMailManagerFactory([&ended](TDB& DB, TMailAccount& Account) -> std::unique_ptr<TMailThread> {
        return std::make_unique<TSlowWorker>(DB, Account.GetidAccount(), ended);
    });
    ASSERT_NE(GetIMAPManager(*Home.Account, false), nullptr);

    Dialog->FormShow();
    Delete(QStringLiteral("Home"));
    EXPECT_EQ(Names(), (QStringList{"Work", "Pop"}));
    EXPECT_EQ(BoldName(), QStringLiteral("Work"));
    EXPECT_FALSE(Dialog->EditBtn->isEnabled());
    EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
    EXPECT_TRUE(Stored(Home.ID)); // nothing before OK
    Dialog->OKBtnClick();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(Stored(Home.ID));
    EXPECT_EQ(StoredDefault(), Work.ID);
    // Pop moved from position 2 to 1.
    EXPECT_EQ(Index(Pop.ID), 1);
}

TEST_F(AccountsDlgTest, movingWritesOnlyTheChangedIndexesAndTheSharedFoldersFollow) {
    TMailAccountList accounts(*DB);
    TMailAccount* shared = accounts.GetGlobalFolders();
    ASSERT_NE(shared, nullptr);
    DB->ExecWriteSQL(1, QStringLiteral("update MailAccountView set AccountIndex=7 where idAccount=1"), false);
    Pop.Account->SetUseGlobalFolders(true);
    Pop.Account->Store(false);
    DB->ExecWriteSQL(1,
                     QStringLiteral("update MailAccountView set AccountIndex=2,LastChanged=timestamp '2020-01-01 "
                                    "00:00:00' where idAccount=:P0"),
                     Pop.ID, false);
    const QString workStamp = Stamp(Work.ID);
    Dialog->FormShow();
    EXPECT_EQ(Names(), (QStringList{"Work", "Home", "Pop"})); // the shared folders are not listed
    Dialog->AccountsLB->setCurrentRow(2);
    Dialog->MoveUpBtnClick();
    EXPECT_EQ(Dialog->AccountsLB->currentRow(), 1);
    EXPECT_EQ(Names(), (QStringList{"Work", "Pop", "Home"}));
    Dialog->OKBtnClick();
    EXPECT_EQ(Index(Work.ID), 0);
    EXPECT_EQ(Stamp(Work.ID), workStamp);
    EXPECT_EQ(Index(Pop.ID), 1);
    EXPECT_EQ(Index(Home.ID), 2);
    EXPECT_NE(Stamp(Home.ID), workStamp);
    EXPECT_EQ(Index(1), 1);
    EXPECT_EQ(StoredDefault(), Home.ID);
}

TEST_F(AccountsDlgTest, cancelKeepsADeletedLinesAccountAndNoAnswerKeepsTheLine) {
    Dialog->FormShow();
    Dialog->AccountsLB->setCurrentRow(RowOf(QStringLiteral("Work")));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        Dialog->DeleteBtnClick();
    }
    EXPECT_EQ(Names().size(), 3);
    Delete(QStringLiteral("Work"));
    Dialog->reject();
    Dialog.reset();
    EXPECT_TRUE(Stored(Work.ID));
    EXPECT_EQ(StoredDefault(), Home.ID);
}

TEST_F(AccountsDlgTest, theWizardsAccountGetsALineAtTheEndAndACancelledOneNone) {
    bool store = true;
    MessageWindowHooks().RunAccountWizard = [&store](TMailAccount& Account) {
        if (!store) return false;
        Account.SetName(QStringLiteral("Added"));
        Account.SetInProtocol(1);
        Account.Store(false);
        return true;
    };
    Dialog->FormShow();
    Dialog->AddBtnClick();
    EXPECT_EQ(Names(), (QStringList{"Work", "Home", "Pop", "Added"}));
    const qsizetype count = Dialog->FAccounts->Count();
    store = false;
    Dialog->AddBtnClick();
    EXPECT_EQ(Names().size(), 4);
    EXPECT_EQ(Dialog->FAccounts->Count(), count);
    Dialog->reject();
    // Stored by the wizard, after the others.
    const qint64 added = DB->ReadFieldAsInt64(QStringLiteral("select idAccount from MailAccountView where Name='Added'"));
    ASSERT_NE(added, 0);
    EXPECT_GT(Index(added), Index(Pop.ID));
}

class AccountsDlgEmptyTest : public MailWindowBaseTest {};

TEST_F(AccountsDlgEmptyTest, withNoAccountOnlyAddIsEnabledAndOKWritesTheDefaultItStartedWith) {
    EnsureParamRow(*DB);
    DB->ExecWriteSQL(1, QStringLiteral("update ParamView set MailDefAccount=999"), false);
    TAccountsDialog dialog;
    dialog.FDB = DB.get();
    dialog.FormShow();
    EXPECT_EQ(dialog.AccountsLB->count(), 0);
    EXPECT_TRUE(dialog.AddBtn->isEnabled());
    for (QPushButton* b : {dialog.EditBtn, dialog.DeleteBtn, dialog.SetDefBtn, dialog.MoveUpBtn, dialog.MoveDownBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_NO_THROW(dialog.OKBtnClick());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select MailDefAccount from ParamView")), 0);
}

} // namespace
