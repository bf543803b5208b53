// The Today page's mail pane and its folder choice offscreen on the
// embedded database: which accounts and folders appear, the tick rule of
// the dialog, the engine's new-mail events (a flood recounts each folder
// once, an unknown folder rebuilds the pane) and the links into the mail
// module.
#include "core/db/schema/Database.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/MailFoldersDlg.h"
#include "mail/setup/MessagesSubFrm.h"
#include "mail/transfer/MailNotify.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The pane and the dialog run on their own TDatabase, opened on the fixture's file and made the
// main database. Recounts and clicks go through two static hooks of TMessagesSubForm, replaced
// here to record them in FRecounts and FSelected.
class TodayMailUi : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        // The hooks are static and outlive the test. The functions put in their place capture this
        // fixture, so the saved ones must be restored before it goes.
        FSavedRecount = TMessagesSubForm::Recount;
        FSavedSelect = TMessagesSubForm::SelectRecord;
        TMessagesSubForm::Recount = [this](TMailAccount& Account, qint64 idFolder) {
            FRecounts << idFolder;
            // The count is still updated as well as recorded, so the pane has a number to show.
            Account.UpdateUnreadCount(idFolder);
        };
        TMessagesSubForm::SelectRecord = [this](int ViewMode, qint64 ID) { FSelected << qMakePair(ViewMode, ID); };
        FList = std::make_unique<TMailAccountList>(*Program);
        // Own has Inbox with Projects below it, both picked, and Archive unpicked. Shared has one
        // picked folder and the last account has none picked. The pane should therefore show one
        // account with two folders, which is where the recount figure of 2 comes from.
        FOwn = Account(QStringLiteral("Own"), false);
        FInbox = Folder(*FOwn, QStringLiteral("Inbox"), true, 0);
        FSub = Folder(*FOwn, QStringLiteral("Projects"), true, FInbox);
        FOff = Folder(*FOwn, QStringLiteral("Archive"), false, 0);
        FShared = Account(QStringLiteral("Shared"), true);
        FNone = Account(QStringLiteral("Nothing picked"), false);
        Folder(*FNone, QStringLiteral("Inbox"), false, 0);
    }
    void TearDown() override {
        TMessagesSubForm::Recount = FSavedRecount;
        TMessagesSubForm::SelectRecord = FSavedSelect;
        // The accounts were loaded through Program, so the list goes before it, and the main
        // database pointer is cleared before the object it points to is destroyed.
        FList.reset();
        SetMainDatabase(nullptr);
        Program.reset();
        MailModelDBTest::TearDown();
    }
    TMailAccount* Account(const QString& Name, bool Global) {
        TMailAccount* a = FList->AddNew();
        a->SetName(Name);
        a->SetUseGlobalFolders(Global);
        a->Store(false);
        // A shared-folders account gets a folder that is already picked. If the account is missing
        // from a view, the reason is then its kind and not the lack of a pick.
        if (Global) {
            TMailFolder* f = a->Folders().AddNew();
            f->SetName(QStringLiteral("Hidden"));
            f->SetInToday(true);
            f->Store(false);
        }
        return a;
    }
    qint64 Folder(TMailAccount& A, const QString& Name, bool InToday, qint64 Parent) {
        TMailFolder* f = A.Folders().AddNew();
        f->SetName(Name);
        f->SetInToday(InToday);
        // Parent 0 means a top-level folder. The id is returned after Store, so it can serve as
        // the parent of the next folder, as FInbox does for Projects.
        if (Parent) f->SetidParent(Parent);
        f->Store(false);
        return f->FolderID();
    }
    QStringList TopNames(QTreeWidget* Tree) {
        QStringList names;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i) names << Tree->topLevelItem(i)->text(0);
        return names;
    }
    QTreeWidgetItem* Node(QTreeWidget* Tree, const QString& Text) {
        // Searches the tree from top to bottom and returns the first match, or null. The dialog
        // shows two folders called Inbox, so there a search is just clear for names that occur
        // once.
        for (QTreeWidgetItemIterator it(Tree); *it; ++it)
            if ((*it)->text(0) == Text) return *it;
        return nullptr;
    }
    // Runs events for the full time with no early end, so that delayed work had its chance before
    // the result is read.
    void Settle(int Ms) {
        QDeadlineTimer deadline(Ms);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TMailAccountList> FList;
    TMailAccount *FOwn = nullptr, *FShared = nullptr, *FNone = nullptr;
    qint64 FInbox = 0, FSub = 0, FOff = 0;
    QList<qint64> FRecounts;
    QList<QPair<int, qint64>> FSelected;
    std::function<void(TMailAccount&, qint64)> FSavedRecount;
    std::function<void(int, qint64)> FSavedSelect;
};

TEST_F(TodayMailUi, foldersDialogLeavesOutSharedFolderAccountsAndNeedsOneTick) {
    TMailFoldersDialog dialog(*Program);
    const QStringList names = TopNames(dialog.FoldersVT);
    EXPECT_TRUE(names.contains(QStringLiteral("Own")));
    EXPECT_TRUE(names.contains(QStringLiteral("Nothing picked")));
    EXPECT_FALSE(names.contains(QStringLiteral("Shared")));
    // The fixture already picked two folders of Own, so the dialog opens with ticks and OK is on
    // from the start.
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    QTreeWidgetItem* sub = Node(dialog.FoldersVT, QStringLiteral("Projects"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parent()->text(0), QStringLiteral("Inbox"));
    // Rows without a check box are passed over, as giving them a check state would draw one.
    for (QTreeWidgetItemIterator it(dialog.FoldersVT); *it; ++it)
        if ((*it)->flags() & Qt::ItemIsUserCheckable) (*it)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    Node(dialog.FoldersVT, QStringLiteral("Archive"))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.OKClick();
    // Three folders were picked before: Inbox, Projects and Hidden. The first two were unticked,
    // Archive was added, and Hidden keeps its pick because its account is not in the dialog.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailFolderView where InToday=1")), 2); // Archive + Hidden
    TMailAccountList reloaded(*Program);
    reloaded.LoadAll();
    reloaded.LoadFolders();
    EXPECT_TRUE(reloaded.FindFolder(FOff)->GetInToday());
    EXPECT_FALSE(reloaded.FindFolder(FInbox)->GetInToday());
}

TEST_F(TodayMailUi, paneShowsOnlyOwnAccountsWithPickedFolders) {
    TMessagesSubForm pane;
    pane.UpdateData();
    EXPECT_EQ(TopNames(pane.MessVT), QStringList{QStringLiteral("Own")});
    ASSERT_TRUE(Node(pane.MessVT, QStringLiteral("Projects")));
    EXPECT_EQ(Node(pane.MessVT, QStringLiteral("Projects"))->parent()->text(0), QStringLiteral("Inbox"));
    EXPECT_FALSE(Node(pane.MessVT, QStringLiteral("Archive")));
    // One recount each for Inbox and Projects. Neither the unpicked Archive nor the folder of the
    // shared account may cost a count.
    EXPECT_EQ(FRecounts.size(), 2);
    const int base = pane.DefaultRowHeight();
    EXPECT_EQ(pane.RowHeight(pane.MessVT->topLevelItem(0)), base + 6);
    EXPECT_EQ(pane.RowHeight(Node(pane.MessVT, QStringLiteral("Inbox"))), base + 2);
}

TEST_F(TodayMailUi, floodOfNewMailForOneFolderRecountsItOnce) {
    TMessagesSubForm pane;
    pane.show();
    pane.UpdateData();
    // UpdateData has counted the shown folders by itself. Clearing the record leaves just what the
    // posted events cause.
    FRecounts.clear();
    EXPECT_EQ(TodayMailPaneHandle(), &pane);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(PostTodayNewUnread(FSub));
    // The events are gathered and handled later by a timer, so the wait has to be longer than its
    // delay. Five posts for the same folder must end as one entry.
    Settle(600);
    EXPECT_EQ(FRecounts, QList<qint64>{FSub});
    pane.hide();
    // Hiding the pane withdraws its handle. From then on a post finds no receiver and reports
    // false to the engine.
    EXPECT_EQ(TodayMailPaneHandle(), nullptr);
    EXPECT_FALSE(PostTodayNewUnread(FSub));
}

TEST_F(TodayMailUi, newMailForAFolderThePaneDoesNotKnowRebuildsThePane) {
    TMessagesSubForm pane;
    pane.UpdateData();
    FRecounts.clear();
    pane.FolderChanged(987654321);
    // The timer's handler is called by hand, which handles the changed folder at once and spares
    // the wait.
    pane.UpdateMessagesTimerTimer();
    EXPECT_TRUE(pane.FChangedFolders.isEmpty());
    EXPECT_EQ(FRecounts.size(), 2); // every shown folder counted again
    EXPECT_EQ(TopNames(pane.MessVT), QStringList{QStringLiteral("Own")});
}

TEST_F(TodayMailUi, clickOnARowOpensTheMailModuleThere) {
    TMessagesSubForm pane;
    pane.resize(300, 300);
    // The row's rectangle is just usable after the pane has a size, is shown and has laid out its
    // rows, hence the event run before visualItemRect.
    pane.show();
    pane.UpdateData();
    QApplication::processEvents();
    QTreeWidgetItem* inbox = Node(pane.MessVT, QStringLiteral("Inbox"));
    ASSERT_TRUE(inbox);
    const QRect rect = pane.MessVT->visualItemRect(inbox);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // tree itself.
    QTest::mouseClick(pane.MessVT->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(FSelected.size(), 1);
    EXPECT_EQ(FSelected[0], qMakePair(5, FInbox));
    // The same row is clicked 2 pixels from its left edge, inside the margin. The count staying at
    // 1 shows that no second call was made.
    QTest::mouseClick(pane.MessVT->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 2, rect.center().y()));
    EXPECT_EQ(FSelected.size(), 1); // the 4-pixel margin is no link
}

} // namespace
