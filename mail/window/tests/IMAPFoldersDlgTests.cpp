// The remote folders dialog on the fixture's IMAP account "Work": the tree
// of its folders, the check cell's toggling with the spread to parents and
// subfolders, the fixed kind, the kind cycle and the expand block after it,
// one listing for every activation but the first, an empty server list
// closing the dialog, and OK storing the choices.
#include "mail/window/tests/MailWindowFixture.h"

#include "core/db/DB.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/IMAPFoldersDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;

class IMAPFoldersDlgTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Drafts = Work.Roles.value(mftDrafts);
        for (qsizetype i = 0; i < Work.Account->Folders().Count(); ++i) {
            TMailFolder* f = Work.Account->Folders().Get(i);
            f->SetSyncType(f->idItem() == Drafts ? 3 : 2);
            f->Store(false);
        }
        TIMAPFoldersDialog::ListFoldersHook = [this](TMailAccount&, QStringList& List, QChar& Separator) {
            ++Listings;
            List = Server;
            Separator = u'/';
        };
        Server = {"INBOX", "Drafts", "Projects", "Projects/Alpha", "Sent"};
        Dialog = std::make_unique<TIMAPFoldersDialog>();
        Dialog->FDB = DB.get();
        Dialog->FidAccount = Work.ID;
        Dialog->resize(600, 600);
    }
    void TearDown() override {
        Dialog.reset();
        TIMAPFoldersDialog::ListFoldersHook = {};
        MailWindowTest::TearDown();
    }
    void Load() {
        Dialog->FormShow();
        Dialog->FormActivate();
        ASSERT_FALSE(Dialog->FClosing);
        Dialog->show();
        QApplication::processEvents();
    }
    TMailFolder* Folder(qint64 id) const { return Dialog->Account()->FindFolder(id); }
    // A press at the centre of the folder's check cell.
    void PressCheck(qint64 id) {
        const QModelIndex node = Dialog->NodeOf(Folder(id));
        ASSERT_TRUE(node.isValid()) << id;
        Dialog->FoldersVT->scrollTo(node);
        Dialog->FoldersVTMouseDown(Dialog->FoldersVT->visualRect(node.siblingAtColumn(0)).center());
    }
    void ClickKind(qint64 id) {
        const QModelIndex node = Dialog->NodeOf(Folder(id));
        ASSERT_TRUE(node.isValid()) << id;
        Dialog->FoldersVTColumnClick(node.siblingAtColumn(2), 2);
    }
    qint32 Kind(qint64 id) const { return Folder(id)->GetSyncType(); }
    qint32 StoredKind(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"), id);
    }

    std::unique_ptr<TIMAPFoldersDialog> Dialog;
    QStringList Server;
    int Listings = 0;
    qint64 Drafts = 0;
};

TEST_F(IMAPFoldersDlgTest, showsTheAccountsFoldersAsATreeWithTheirKinds) {
    Load();
    EXPECT_EQ(Dialog->windowTitle(), GetLangStr(6069));
    EXPECT_FALSE(Dialog->Label1->text().isEmpty());
    for (QPushButton* b : {Dialog->OKBtn, Dialog->CancelBtn}) EXPECT_FALSE(b->text().isEmpty());
    QAbstractItemModel* model = Dialog->FoldersVT->model();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), GetLangStrItem(6452, c));
    const QModelIndex alpha = Dialog->NodeOf(Folder(WorkAlpha));
    ASSERT_TRUE(alpha.isValid());
    EXPECT_EQ(Dialog->FolderOf(alpha.parent()), Folder(WorkProjects));
    EXPECT_EQ(alpha.siblingAtColumn(1).data().toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.siblingAtColumn(2).data().toString(), GetLangStrItem(6453, 2));
    EXPECT_EQ(alpha.siblingAtColumn(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(IMAPFoldersDlgTest, uncheckingAParentUnchecksItsSubfoldersAndCheckingAChildChecksTheParentWithKindZero) {
    Load();
    PressCheck(WorkProjects);
    EXPECT_EQ(Kind(WorkProjects), -1);
    EXPECT_EQ(Kind(WorkAlpha), -1);
    EXPECT_EQ(Dialog->NodeOf(Folder(WorkAlpha)).siblingAtColumn(0).data(Qt::CheckStateRole).toInt(),
              int(Qt::Unchecked));
    EXPECT_TRUE(Dialog->NodeOf(Folder(WorkAlpha)).siblingAtColumn(2).data().toString().isEmpty());
    PressCheck(WorkAlpha);
    EXPECT_EQ(Kind(WorkAlpha), 1);
    EXPECT_EQ(Kind(WorkProjects), 0);
    // A press beside the check mark's zone changes nothing.
    const QModelIndex node = Dialog->NodeOf(Folder(WorkAlpha));
    const QRect cell = Dialog->FoldersVT->visualRect(node.siblingAtColumn(0));
    Dialog->FoldersVTMouseDown(cell.center() + QPoint(8, 0));
    EXPECT_EQ(Kind(WorkAlpha), 1);
}

TEST_F(IMAPFoldersDlgTest, theFixedKindTogglesItsSignAndDoesNotCycle) {
    Load();
    PressCheck(Drafts);
    EXPECT_EQ(Kind(Drafts), -3);
    PressCheck(Drafts);
    EXPECT_EQ(Kind(Drafts), 3);
    ClickKind(Drafts);
    EXPECT_EQ(Kind(Drafts), 3);
}

TEST_F(IMAPFoldersDlgTest, theKindCyclesAndBlocksExpandingForAWhile) {
    struct TStep {
        qint32 From, To;
    };
    for (const TStep& s : {TStep{-1, 0}, TStep{0, 1}, TStep{1, 2}, TStep{2, 4}, TStep{4, 0}, TStep{3, 3}})
        EXPECT_EQ(TIMAPFoldersDialog::NextSyncType(s.From), s.To) << s.From;
    struct TToggle {
        qint32 From, To;
    };
    for (const TToggle& t : {TToggle{-1, 1}, TToggle{-3, 3}, TToggle{3, -3}, TToggle{0, -1}, TToggle{4, -1}})
        EXPECT_EQ(TIMAPFoldersDialog::ToggledSyncType(t.From), t.To) << t.From;
    Load();
    PressCheck(WorkAlpha);
    ASSERT_EQ(Kind(WorkAlpha), -1);
    EXPECT_TRUE(Dialog->FoldersVTCollExpanding());
    ClickKind(WorkAlpha); // an unchecked folder comes back checked, not synchronised
    EXPECT_EQ(Kind(WorkAlpha), 0);
    EXPECT_FALSE(Dialog->FoldersVTCollExpanding());
    Dialog->FKindClickTime -= 401;
    EXPECT_TRUE(Dialog->FoldersVTCollExpanding());
}

TEST_F(IMAPFoldersDlgTest, onlyTheFirstActivationListsTheServerSoChoicesSurviveASwitchBack) {
    Load();
    ASSERT_EQ(Listings, 1);
    PressCheck(WorkProjects);
    Dialog->FormActivate();
    EXPECT_EQ(Listings, 1);
    EXPECT_EQ(Kind(WorkProjects), -1);
}

TEST_F(IMAPFoldersDlgTest, anEmptyServerListClosesTheDialogAsCancelled) {
    Server.clear();
    Dialog->show();
    Dialog->FormActivate();
    EXPECT_TRUE(Dialog->FClosing);
    QElapsedTimer clock;
    clock.start();
    while (Dialog->isVisible() && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
}

TEST_F(IMAPFoldersDlgTest, okStoresTheChoicesAndCancelDropsThem) {
    Load();
    PressCheck(WorkProjects);
    Dialog->reject();
    EXPECT_EQ(StoredKind(WorkProjects), 2);
    Dialog = std::make_unique<TIMAPFoldersDialog>();
    Dialog->FDB = DB.get();
    Dialog->FidAccount = Work.ID;
    Load();
    PressCheck(WorkProjects);
    Dialog->OKBtnClick();
    EXPECT_EQ(StoredKind(WorkProjects), -1);
    EXPECT_EQ(StoredKind(WorkAlpha), -1);
    StopMailThreads();
}

} // namespace
