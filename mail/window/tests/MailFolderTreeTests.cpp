// The folder tree of the mail window over the fixture's mailbox: its shape
// in the favourites modes, the node and count texts, the selection after a
// build, the Home key, the expand memory, the pictures and the row sizes.
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailFoldersModel.h"
#include "mail/window/MailFoldersTree.h"
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/WaitBounds.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using vexatest::MailWindowBaseTest;
using vexatest::MailWindowTest;

// The tree as lines: two blanks per level, the caption, "#kind" for the
// favourites kinds and the count text in brackets when there is one.
QStringList TreeRows(const TMailForm& Form) {
    // Walks the model, not the view, so collapsed branches are listed as well. A line looks like "
    // Inbox #101 [3]": one level down, kind 101, count text 3.
    QStringList out;
    const TMailFoldersModel& model = *Form.FoldersModel();
    // A std::function is used because the lambda calls itself, which a plain auto variable could
    // not do by capture.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex node = model.index(r, 0, parent);
            QString line = QString(level * 2, u' ') + node.data().toString();
            const int kind = TMailFoldersModel::Kind(node);
            if (kind != 0) line += QStringLiteral(" #%1").arg(kind);
            const QString count = node.data(FolderCountTextRole).toString();
            if (!count.isEmpty()) line += QStringLiteral(" [%1]").arg(count);
            out << line;
            walk(node, level + 1);
        }
    };
    // The invalid index stands for the root in Qt models, so the top-level nodes come out at level
    // 0.
    walk(QModelIndex(), 0);
    return out;
}

// The root captions with their kinds.
QStringList RootRows(const TMailForm& Form) {
    // Roots are the lines without leading blanks. The count part is cut off at " [", so the
    // comparison does not depend on unread numbers.
    QStringList out;
    for (const QString& row : TreeRows(Form))
        if (!row.startsWith(u' ')) out << row.section(QStringLiteral(" ["), 0, 0);
    return out;
}

std::string Dump(const QStringList& Rows) {
    return Rows.join(u'\n').toStdString();
}

// Runs on the larger mailbox of the base fixture with the accounts Work, Home and Pop. The helpers
// reach through Form, so a test has to call OpenForm before it uses them.
class FolderTreeTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // Totals are switched off, so the count texts hold nothing but unread numbers.
        Settings::Mail::ShowMessagesCount = false;
    }
    TMailFoldersTree& Tree() { return *Form->FoldersTree(); }
    TMailFoldersModel& Model() { return *Form->FoldersModel(); }
    QModelIndex Current() { return Tree().currentIndex(); }
    // Gives 0 for nodes without a folder, such as accounts and headings. A favourite and its
    // ordinary node share one id, so tests that must tell them apart also check the kind.
    qint64 CurrentFolderID() {
        const TMailFolderNodeInfo info = MailFolderNodeInfo(Current());
        return info.Folder ? info.Folder->idItem() : 0;
    }
    // The id 0 asks for no particular node; the build then tries to keep the focused one.
    void Reload() { Form->LoadFolderTree(false, 0); }
    void PressHome() {
        // sendEvent delivers the key at once and does not take over the event, so it may live on
        // the stack, and the tree does not need the keyboard focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QApplication::sendEvent(&Tree(), &press);
    }
};

TEST_F(FolderTreeTest, favouritesAtTheTopFollowTheAllInboxesEntryWithTheirAccountHeadings) {
    OpenForm();
    const QStringList roots = RootRows(*Form);
    // Pop has no heading in the section because none of its folders is a favourite; a heading
    // appears just for accounts that have one.
    EXPECT_EQ(roots, (QStringList{"All Inboxes", "Favorites #100", "Work #102", "Home #102", "Work", "Home", "Pop"}))
        << Dump(TreeRows(*Form));
    const QStringList rows = TreeRows(*Form);
    // Normal mode: the favourite folders in their hierarchy under their
    // account's heading; Projects is taken for the favourite below it.
    const qsizetype work = rows.indexOf(QRegularExpression(QStringLiteral("^Work #102.*")));
    ASSERT_GE(work, 0) << Dump(rows);
    EXPECT_TRUE(rows.at(work + 1).startsWith(QStringLiteral("  Inbox #101"))) << Dump(rows);
    EXPECT_TRUE(rows.at(work + 2).startsWith(QStringLiteral("  Projects #101"))) << Dump(rows);
    EXPECT_TRUE(rows.at(work + 3).startsWith(QStringLiteral("    Alpha #101"))) << Dump(rows);
    // The account branches hold every role folder and the user folders.
    const qsizetype branch = rows.indexOf(QRegularExpression(QStringLiteral("^Work( \\[.*)?$")));
    // The pattern accepts "Work" with or without a count but not "Work #102", so it finds the
    // account's branch and not its heading among the favourites.
    ASSERT_GE(branch, 0) << Dump(rows);
    // Collects lines up to the next root. The blanks are kept, so the expected list also fixes the
    // level: Alpha stands one step below Projects.
    QStringList children;
    for (qsizetype i = branch + 1; i < rows.size() && rows.at(i).startsWith(u' '); ++i)
        children << rows.at(i).section(QStringLiteral(" ["), 0, 0);
    EXPECT_EQ(children, (QStringList{"  Inbox", "  Outbox", "  Sent Items", "  Deleted Items", "  Drafts", "  Spam",
                                     "  Archive", "  Projects", "    Alpha"}))
        << Dump(rows);
}

TEST_F(FolderTreeTest, favouritesSectionMovesAndCompactsThroughItsMenu) {
    OpenForm();
    // The popup handler sets which entries are enabled. It is called again after the move, since
    // the states are not expected to change before the menu opens next.
    Form->FavPMPopup();
    EXPECT_FALSE(Form->FavTopMI->isEnabled());
    EXPECT_TRUE(Form->FavBottomMI->isEnabled());
    Form->FavBottomMIClick();
    EXPECT_TRUE(Settings::Mail::FavoritesBottom);
    // The whole section moves as a block behind the accounts and keeps its inner order; the
    // all-inboxes entry stays first.
    EXPECT_EQ(RootRows(*Form),
              (QStringList{"All Inboxes", "Work", "Home", "Pop", "Favorites #100", "Work #102", "Home #102"}));
    Form->FavPMPopup();
    EXPECT_TRUE(Form->FavTopMI->isEnabled());
    EXPECT_FALSE(Form->FavBottomMI->isEnabled());

    Form->FavCompactMIClick();
    EXPECT_TRUE(Settings::Mail::FavoritesCompact);
    const QStringList rows = TreeRows(*Form);
    const qsizetype heading = rows.indexOf(QRegularExpression(QStringLiteral("^Favorites #100.*")));
    ASSERT_GE(heading, 0) << Dump(rows);
    // The section is last in the tree, so the heading and three folders must end the list. An
    // account heading or the parent Projects left in compact mode would make it longer.
    ASSERT_EQ(rows.size(), heading + 4) << Dump(rows);
    EXPECT_TRUE(rows.at(heading + 1).startsWith(QStringLiteral("  Inbox - Work #101"))) << Dump(rows);
    EXPECT_TRUE(rows.at(heading + 2).startsWith(QStringLiteral("  Alpha - Work #101"))) << Dump(rows);
    EXPECT_TRUE(rows.at(heading + 3).startsWith(QStringLiteral("  Inbox - Home #101"))) << Dump(rows);
    // The heading holds the folders here, and it cannot be collapsed.
    const QModelIndex favorites = Model().FavoritesHeading();
    EXPECT_TRUE(Form->FoldersVT->isExpanded(favorites));
    // The collapse is tried through the view; events are then run, so that a reopening that is
    // queued counts too.
    Form->FoldersVT->collapse(favorites);
    QApplication::processEvents();
    EXPECT_TRUE(Form->FoldersVT->isExpanded(favorites));
    // Renaming edits the bare folder name.
    const QModelIndex alpha = Model().FavoriteNodeOf(WorkAlpha);
    // In compact mode the shown caption includes the account name. Editing must start from the
    // bare name, or a rename would write "Alpha - Work" into the folder.
    EXPECT_EQ(alpha.data(Qt::EditRole).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.data(Qt::DisplayRole).toString(), QStringLiteral("Alpha - Work"));

    Form->FavTopMIClick();
    EXPECT_FALSE(Settings::Mail::FavoritesBottom);
    // Just the first two roots are compared, because compact mode is still on and the section has
    // no account headings.
    EXPECT_EQ(RootRows(*Form).mid(0, 2), (QStringList{"All Inboxes", "Favorites #100"}));
}

TEST_F(FolderTreeTest, withoutFavouritesThereIsNoHeadingButtonOrSeparatorRow) {
    // Takes the favourite mark from Work's Inbox, Alpha and Home's Inbox before the window is
    // opened, so the section is missing from the first build on.
    SetFavorite(*Work.Account, Work.Inbox(), false);
    SetFavorite(*Work.Account, WorkAlpha, false);
    SetFavorite(*Home.Account, Home.Inbox(), false);
    OpenForm();
    EXPECT_EQ(RootRows(*Form), (QStringList{"All Inboxes", "Work", "Home", "Pop"}));
    EXPECT_FALSE(Model().FavoritesHeading().isValid());
    EXPECT_FALSE(Model().LastFavoriteBeforeAccounts().isValid());
    QApplication::processEvents();
    EXPECT_FALSE(Form->FavMoreBtn->isVisible());
}

TEST_F(FolderTreeTest, favouritesButtonSitsOnTheHeadingWhileItExists) {
    OpenForm();
    // repaint draws at once, whereas update would wait for the event loop, so the button is
    // compared with a heading that has been drawn.
    Tree().viewport()->repaint();
    EXPECT_TRUE(Form->FavMoreBtn->isVisible());
    const QRect heading = Tree().visualRect(Model().FavoritesHeading());
    // The button's corner goes through global coordinates into those of the viewport, the system
    // in which visualRect answers.
    const QPoint at = Tree().viewport()->mapFromGlobal(Form->FavMoreBtn->mapToGlobal(QPoint(0, 0)));
    EXPECT_GE(at.y(), heading.top());
    EXPECT_LT(at.y(), heading.bottom());
}

TEST_F(FolderTreeTest, rightClickOnTheHeadingOpensTheFavouritesMenuElsewhereTheFolderMenu) {
    OpenForm();
    // The handler takes a point in the viewport and finds the node below it, so no real mouse
    // event is needed.
    Form->FoldersVTContextPopup(Tree().visualRect(Model().FavoritesHeading()).center());
    EXPECT_TRUE(Form->FavPM->isVisible());
    // The first menu is hidden by hand; otherwise the check that it is not visible after the
    // second click would say nothing.
    Form->FavPM->hide();
    Form->FoldersVTContextPopup(Tree().visualRect(FindNodeByID(&Tree(), HomeFamily)).center());
    EXPECT_FALSE(Form->FavPM->isVisible());
    EXPECT_TRUE(Form->FoldersPM->isVisible());
    // The right click also moves the selection, so the commands of the folder menu apply to the
    // folder clicked.
    EXPECT_EQ(CurrentFolderID(), HomeFamily);
    Form->FoldersPM->hide();
}

TEST_F(FolderTreeTest, unsubscribedFolderIsLeftOutAndAChildOfAnAbsentParentHangsUnderTheAccount) {
    const qint64 hidden = AddFolder(*Home.Account, QStringLiteral("Hidden"));
    TMailFolder* folder = Home.Account->FindFolder(hidden);
    // Sync type -1 marks the folder as unsubscribed. It is stored before the window opens, as the
    // tree is built from the stored folders.
    folder->SetSyncType(-1);
    folder->Store(false);
    // The Gmail container is never shown; its folders hang under the account.
    const qint64 gmail = AddFolder(*Home.Account, QStringLiteral("[Gmail]"));
    // The parent of this folder gets no node of its own, which is the case under test: the child
    // must move up instead of vanishing with it.
    AddFolder(*Home.Account, QStringLiteral("Starred"), gmail);
    OpenForm();
    const QStringList rows = TreeRows(*Form);
    // Searching the joined text covers every level, so the folder cannot pass unnoticed at an
    // unexpected place.
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("Hidden"))) << Dump(rows);
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("[Gmail]"))) << Dump(rows);
    const qsizetype home = rows.indexOf(QRegularExpression(QStringLiteral("^Home( \\[.*)?$")));
    ASSERT_GE(home, 0) << Dump(rows);
    // Exactly two leading blanks mean directly below an account. Starting at the Home line keeps
    // the favourites section above out of the search.
    EXPECT_TRUE(rows.mid(home).contains(QStringLiteral("  Starred"))) << Dump(rows);
}

TEST_F(FolderTreeTest, captionsNameTheServerInboxAndTakeTheFolderColours) {
    // A folder named as on the server, in capitals; its caption must still read "Inbox".
    const qint64 serverInbox = AddFolder(*Home.Account, QStringLiteral("INBOX"));
    TMailFolder* family = Home.Account->FindFolder(HomeFamily);
    family->SetTextColor(0x0000FF); // red in the stored blue-green-red order
    family->Store(false);
    TMailFolder* projects = Work.Account->FindFolder(WorkProjects);
    // Sync type 0, unlike -1 in the test before, keeps the folder in the tree but greys its
    // caption.
    projects->SetSyncType(0);
    projects->Store(false);
    OpenForm();
    const QModelIndex inbox = FindNodeByID(&Tree(), serverInbox);
    EXPECT_EQ(inbox.data().toString(), QStringLiteral("Inbox"));
    // The last argument of CaptionColor marks the node as the drop target. The cases show the
    // precedence: silver of an unsynchronised folder beats the drop highlight, and the highlight
    // beats the plain text colour.
    TMailFoldersDelegate& painter = Tree().Delegate();
    const QColor text = Tree().palette().color(QPalette::Text);
    EXPECT_EQ(painter.CaptionColor(FindNodeByID(&Tree(), Home.Roles.value(mftSentItems)), false, false), text);
    EXPECT_EQ(painter.CaptionColor(FindNodeByID(&Tree(), HomeFamily), false, false), QColor(0xFF, 0, 0));
    // Not synchronised: silver, also while it is the drop target.
    EXPECT_EQ(painter.CaptionColor(FindNodeByID(&Tree(), WorkProjects), false, true), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(painter.CaptionColor(FindNodeByID(&Tree(), Home.Inbox()), false, true),
              Tree().palette().color(QPalette::HighlightedText));
    // New mail without a colour of its own.
    qint64 unread = 0;
    // Keeps the last unread id found. The Inbox has to hold at least one unread message, as 0 is
    // no message.
    for (const auto& m : MessagesOf(Home.Inbox()))
        if (m.Unread) unread = m.ID;
    MarkNewMail(unread);
    // The expected colour depends on the theme the test runs under, so both are given.
    EXPECT_EQ(painter.CaptionColor(FindNodeByID(&Tree(), Home.Inbox()), false, false),
              IsDarkTheme() ? QColor(0xF4, 0xDD, 0x99) : QColor(0x26, 0x8E, 0xCD));
}

// ---- Count texts ----

class FolderCountsTest : public MailWindowBaseTest {
protected:
    // Leaves First with 3 + 4 = 7 unread of 5 + 4 + 12 = 21 messages, and the two Inboxes together
    // with 3 + 4 = 7 unread of 9. Both unread sums are 7, so the totals are what tells the account
    // from all inboxes.
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        Settings::Mail::ShowMessagesCount = false;
        First = AddAccount(QStringLiteral("First"), 1, false);
        Second = AddAccount(QStringLiteral("Second"), 1, false);
        Lists = AddFolder(*First, QStringLiteral("Lists"));
        Fill(First->GetSpecialFolders(mftInbox), 3, 2);
        Fill(Lists, 4, 0);
        Fill(First->GetSpecialFolders(mftSentItems), 0, 12);
        Fill(Second->GetSpecialFolders(mftInbox), 4, 0);
    }
    // The first Unread messages are unread and the rest read. Fill(inbox, 3, 2) gives five
    // messages, of which numbers 0 to 2 are unread.
    void Fill(qint64 Folder, int Unread, int Read) {
        for (int i = 0; i < Unread + Read; ++i) {
            vexatest::TFixtureMessageShape shape;
            shape.Folder = Folder;
            shape.Date = DaysAgo(i);
            shape.Subject = QStringLiteral("Message %1").arg(i);
            shape.Unread = i < Unread;
            AddMessage(shape);
        }
    }
    // Reads the text through the model's role, the same one the tree is drawn from, so glyph, sum
    // and marks are checked as one string.
    QString CountOf(const QModelIndex& Node) { return Node.data(FolderCountTextRole).toString(); }
    QModelIndex FolderNode(qint64 ID) { return FindNodeByID(Form->FoldersVT, ID); }
    void SetExpanded(const QModelIndex& Node, bool Expanded) { Form->FoldersVT->setExpanded(Node, Expanded); }
    TMailAccount* First = nullptr;
    TMailAccount* Second = nullptr;
    qint64 Lists = 0;
};

TEST_F(FolderCountsTest, collapsedAccountShowsTheGlyphAndTheSumExpandedNoneAndAllInboxesTheBareNumber) {
    OpenForm();
    TMailFoldersModel& model = *Form->FoldersModel();
    // The glyph is set by the test so that the expected texts do not depend on the one the window
    // picks.
    model.SetSumGlyph(QStringLiteral("\u25BC"));
    const QModelIndex first = model.AccountNode(First->GetidAccount());
    ASSERT_TRUE(first.isValid());
    // The expand state is set before the text is read because it decides the result: a collapsed
    // account stands in for its folders, an open one leaves the numbers to them.
    SetExpanded(first, false);
    EXPECT_EQ(CountOf(first), QStringLiteral("\u25BC 7"));
    SetExpanded(first, true);
    EXPECT_EQ(CountOf(first), QString());
    // The childless all-inboxes node: the Inboxes of both accounts, plain.
    const QModelIndex all = model.AccountNode(2);
    ASSERT_TRUE(all.isValid());
    EXPECT_EQ(CountOf(all), QStringLiteral("7"));
    // Folders: their own unread count; an empty glyph leaves the bare sum.
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftInbox))), QStringLiteral("3"));
    // Twelve read messages and nothing unread give an empty text, since totals are switched off in
    // this test.
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftSentItems))), QString());
    model.SetSumGlyph(QString());
    SetExpanded(first, false);
    EXPECT_EQ(CountOf(first), QStringLiteral("7"));
    // Collapsed captions are bold when anything below has unread mail.
    EXPECT_TRUE(model.CaptionBold(first));
    // Sent Items holds messages but none unread, so bold type follows the unread count and not the
    // total.
    EXPECT_FALSE(model.CaptionBold(FolderNode(First->GetSpecialFolders(mftSentItems))));
}

TEST_F(FolderCountsTest, totalsAndNewMailMarksJoinTheCountText) {
    // Set before the window opens, so the first count texts already include the totals.
    Settings::Mail::ShowMessagesCount = true;
    OpenForm();
    TMailFoldersModel& model = *Form->FoldersModel();
    model.SetSumGlyph(QStringLiteral("\u25BC"));
    // Nothing unread, twelve messages: only the total.
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftSentItems))), QStringLiteral("|||12"));
    // The parts are joined by "|||": 3 unread, then 5 in all. With nothing unread the separator
    // stays in front of the total, and an empty folder such as the Outbox gives no text at all.
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftInbox))), QStringLiteral("3|||5"));
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftOutbox))), QString());
    const QModelIndex first = model.AccountNode(First->GetidAccount());
    SetExpanded(first, false);
    // The collapsed account adds up its folders: 3 + 4 unread and 5 + 4 + 12 = 21 messages.
    EXPECT_EQ(CountOf(first), QStringLiteral("\u25BC 7|||21"));
    // New mail in the Inbox marks it, its collapsed account and all inboxes.
    qint64 unread = 0;
    for (const auto& m : Messages)
        if (m.Folder == First->GetSpecialFolders(mftInbox) && m.Unread) unread = m.ID;
    // The message is in First's Inbox, so the mark has to reach that folder, its account and the
    // all-inboxes node. Lists, in the same account, must stay unmarked.
    MarkNewMail(unread);
    EXPECT_EQ(CountOf(FolderNode(First->GetSpecialFolders(mftInbox))), QStringLiteral("!|||!3|||5"));
    EXPECT_EQ(CountOf(first), QStringLiteral("!|||!\u25BC 7|||21"));
    // All inboxes counts just the two Inboxes: 3 + 4 unread and 5 + 4 = 9 messages.
    EXPECT_EQ(CountOf(model.AccountNode(2)), QStringLiteral("!|||!7|||9"));
    EXPECT_EQ(CountOf(FolderNode(Lists)), QStringLiteral("4|||4"));
    // Leaving the folder clears its marks.
    Form->FoldersVT->setCurrentIndex(FolderNode(First->GetSpecialFolders(mftInbox)));
    // The marks go when the folder loses the focus, hence two selections: the first enters the
    // Inbox, the second leaves it.
    Form->FoldersVT->setCurrentIndex(FolderNode(Lists));
    EXPECT_FALSE(NewMail()->HasFolder(First->GetSpecialFolders(mftInbox)));
    // The split undoes the joining: the leading mark becomes a flag, the glyph stays with the
    // unread part, and the total stands alone.
    const TFolderCountParts parts = SplitFolderCountText(QStringLiteral("!|||!\u25BC 7|||21"));
    EXPECT_TRUE(parts.NewMail);
    EXPECT_EQ(parts.Unread, QStringLiteral("\u25BC 7"));
    EXPECT_EQ(parts.Total, QStringLiteral("21"));
}

TEST_F(MailWindowBaseTest, allInboxesEntryNeedsAnAccountAndNothingIsSelectedWithoutOne) {
    // The entry is asked for while the mailbox has no account; the tree must stay empty instead of
    // showing a lone all-inboxes node.
    Settings::Mail::ShowAllInboxes = true;
    OpenForm();
    EXPECT_TRUE(Form->FoldersModel()->IsEmpty());
    EXPECT_FALSE(Form->FoldersVT->currentIndex().isValid());
}

// ---- Selection after a build ----

TEST_F(FolderTreeTest, buildSelectsTheAskedIdOrFallsBackToTheFirstRealInbox) {
    // The tree is opened first, so that each LoadFolderTree below is a rebuild with a selection
    // already in place.
    OpenForm();
    Form->LoadFolderTree(false, WorkProjects);
    EXPECT_EQ(CurrentFolderID(), WorkProjects);
    // Kind 0 is the ordinary node. For a folder that appears twice in the tree, an asked id has to
    // lead to its account branch and not to the favourites.
    EXPECT_EQ(TMailFoldersModel::Kind(Current()), 0);
    // An account id selects its node.
    Form->LoadFolderTree(false, 2);
    // The id 2 belongs to the all-inboxes node, which is addressed like an account.
    EXPECT_TRUE(Model().IsAllInboxes(Current()));
    Form->LoadFolderTree(false, Home.ID);
    EXPECT_EQ(Current(), Model().AccountNode(Home.ID));
    // An id no node holds: the Inbox of the first account above 100.
    Form->LoadFolderTree(false, 987654321);
    // Work's Inbox is also a favourite further up in the tree; the kind checked next shows that
    // the fallback takes the one in the account branch.
    EXPECT_EQ(CurrentFolderID(), Work.Inbox());
    EXPECT_EQ(TMailFoldersModel::Kind(Current()), 0);
    // Without an id the focused folder stays focused, also a favourite one.
    const QModelIndex favorite = Model().FavoriteNodeOf(WorkAlpha);
    Tree().setCurrentIndex(favorite);
    Reload();
    EXPECT_EQ(CurrentFolderID(), WorkAlpha);
    // Both nodes of Alpha have the same folder id, so just the kind proves that the focus stayed
    // in the favourites section.
    EXPECT_EQ(TMailFoldersModel::Kind(Current()), int(fnkFavFolder));
}

TEST_F(FolderTreeTest, headingsNeverTakeTheFocusAndHomeGoesPastThem) {
    // Without the all-inboxes entry the favourites heading is the first row, the place where Home
    // would land on a node that cannot take the focus.
    Settings::Mail::ShowAllInboxes = false;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "normal");
        Settings::Mail::FavoritesCompact = compact;
        // The first round opens the window, the second rebuilds the tree in compact mode with the
        // window already there.
        if (Form) Reload();
        else OpenForm();
        // Spam in Home's branch is no favourite and far from the top, so any unwanted move of the
        // focus shows in the folder id.
        Tree().setCurrentIndex(FindNodeByID(&Tree(), Home.Roles.value(mftSpam)));
        ASSERT_EQ(CurrentFolderID(), Home.Roles.value(mftSpam));
        const QModelIndex heading = Model().FavoritesHeading();
        ASSERT_TRUE(heading.isValid());
        // With no flags the node is neither enabled nor selectable. The click and the call below
        // try both ways, by mouse and by code, to focus it regardless.
        EXPECT_EQ(Model().flags(heading), Qt::NoItemFlags);
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualRect(heading).center());
        EXPECT_EQ(CurrentFolderID(), Home.Roles.value(mftSpam));
        Tree().setCurrentIndex(heading);
        EXPECT_EQ(CurrentFolderID(), Home.Roles.value(mftSpam));
        PressHome();
        // In normal mode Home passes two headings, the section's and Work's; in compact mode just
        // the section's. Both times it lands on the favourite Inbox of Work.
        EXPECT_EQ(CurrentFolderID(), Work.Inbox());
        EXPECT_EQ(TMailFoldersModel::Kind(Current()), int(fnkFavFolder));
    }
    // With the all-inboxes entry on, Home goes to the first node.
    Settings::Mail::ShowAllInboxes = true;
    Reload();
    Tree().setCurrentIndex(FindNodeByID(&Tree(), WorkProjects));
    PressHome();
    EXPECT_TRUE(Model().IsAllInboxes(Current()));
}

TEST_F(FolderTreeTest, newMailFolderIsSelectedAndItsAccountMarksCleared) {
    OpenForm();
    qint64 message = 0;
    for (const auto& m : MessagesOf(Home.Inbox()))
        if (m.Unread) message = m.ID;
    // Guards the rest of the test: without an unread message there would be nothing to mark as
    // new.
    ASSERT_NE(message, 0);
    MarkNewMail(message);
    ASSERT_EQ(NewMail()->GetNewMailFolder(), Home.Inbox());
    // The tray count must be above zero beforehand, or its being zero at the end would prove
    // nothing.
    ASSERT_GT(NewMail()->GetTrayCount(), 0);
    // As the main window asks for it after a click on a new-mail notice.
    InstallMailWindowShell();
    // Goes through the shell interface, the path other windows use, so the interface has to be
    // installed first.
    ShellInterface<IMailWindowShell>()->SelectNewMailFolder(Form.get());
    EXPECT_EQ(CurrentFolderID(), Home.Inbox());
    // The account's records count as seen.
    EXPECT_EQ(NewMail()->GetTrayCount(), 0);
}

TEST_F(FolderTreeTest, choosingAFolderLoadsItsListAndRemembersTheAccountForDiagnostics) {
    OpenForm();
    Tree().setCurrentIndex(FindNodeByID(&Tree(), HomeFamily));
    EXPECT_EQ(Form->FDiagAccountID, Home.ID);
    // Choosing a folder starts a timer and loads later, so the list cannot be checked before it
    // has run out.
    EXPECT_TRUE(Form->ShowMessagesTimer->isActive());
    EXPECT_TRUE(Form->FCancelSearch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->ShowMessagesTimer->isActive(); }, 5000));
    QApplication::processEvents();
    // Ids are compared as sets: which messages are shown matters here, not how the list is sorted.
    std::set<qint64> family;
    for (const auto& m : MessagesOf(HomeFamily)) family.insert(m.ID);
    std::set<qint64> shown;
    // GetDisplayed returns the ids as one comma-separated text. Empty parts are skipped, so an
    // empty list gives no ids instead of a 0.
    for (const QString& id : Form->GetDisplayed().split(u',', Qt::SkipEmptyParts)) shown.insert(id.toLongLong());
    EXPECT_EQ(shown, family);
    EXPECT_EQ(Form->DiagAccount(), QStringLiteral("1/0/1"));
    // The conversation mode of an ordinary folder is kept for the next
    // one; a role folder other than the Inbox shows none.
    Form->FView->FViewMode = 1;
    Tree().setCurrentIndex(FindNodeByID(&Tree(), Home.Roles.value(mftSentItems)));
    // The mode is switched off for Sent Items, but the value 1 goes to the Threads setting first.
    // That is where the Inbox gets it back from in the last step.
    EXPECT_EQ(Form->FView->FViewMode, 0);
    EXPECT_EQ(Settings::Mail::Threads.Get(), 1);
    Tree().setCurrentIndex(FindNodeByID(&Tree(), Home.Inbox()));
    EXPECT_EQ(Form->FView->FViewMode, 1);
}

TEST_F(FolderTreeTest, aDatabaseFailureDuringTheBuildLeavesTheLoadingStateReset) {
    OpenForm();
    // Closing the database under the open window makes the next query throw in the middle of the
    // build.
    static_cast<TDB&>(*Program).Close();
    // The log is emptied so that the end entry found below comes from the failed build and not
    // from the first one.
    ClearActionLogForTesting();
    EXPECT_ANY_THROW(Form->LoadFolderTree(true, 0));
    // The flag and the log entry must be finished on the way out of an exception too. A flag left
    // set would have the window take the tree as still loading.
    EXPECT_FALSE(Form->FFoldersLoading);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("FoldersLoading end"))) << ActionLogText().toStdString();
    static_cast<TDB&>(*Program).Open(DatabaseFile());
    // A second build after reopening shows that the failed one left nothing behind that blocks the
    // tree.
    Form->LoadFolderTree(true, Work.Inbox());
    EXPECT_EQ(CurrentFolderID(), Work.Inbox());
}

// ---- Expand memory ----

TEST_F(FolderTreeTest, expandedStatesAreStoredAndSurviveTheRebuild) {
    OpenForm();
    // The focused node's parents are opened again when it scrolls into view.
    Tree().setCurrentIndex(FindNodeByID(&Tree(), Home.Inbox()));
    // The selection lies in Home's Inbox, outside the branches that are collapsed next, so
    // scrolling to it cannot open them again.
    const QModelIndex work = Model().AccountNode(Work.ID);
    Tree().collapse(work);
    const QModelIndex projects = FindNodeByID(&Tree(), WorkProjects);
    Tree().collapse(projects);
    // The heading has no folder id to search by, so it is reached as the parent of a favourite;
    // the assertion on its kind confirms that this is the account heading.
    const QModelIndex favoriteWork = Model().FavoriteNodeOf(Work.Inbox()).parent();
    ASSERT_EQ(TMailFoldersModel::Kind(favoriteWork), int(fnkFavAccount));
    Tree().collapse(favoriteWork);

    // A new list read from the database shows what collapsing has stored, apart from the window's
    // own objects.
    TMailAccountList stored(*DB);
    stored.LoadAll();
    stored.LoadFolders();
    EXPECT_FALSE(stored.FindAccount(Work.ID)->GetExpanded());
    // The heading in the favourites and the account branch have separate states, as one may be
    // open while the other is closed. Home was not touched and stays expanded.
    EXPECT_FALSE(stored.FindAccount(Work.ID)->GetExpandedInFav());
    EXPECT_TRUE(stored.FindAccount(Home.ID)->GetExpanded());
    EXPECT_FALSE(stored.FindFolder(WorkProjects)->GetExpanded());

    // The rebuild makes the earlier indexes unusable, so each node below is looked up again.
    Reload();
    EXPECT_FALSE(Tree().isExpanded(Model().AccountNode(Work.ID)));
    EXPECT_TRUE(Tree().isExpanded(Model().AccountNode(Home.ID)));
    EXPECT_FALSE(Tree().isExpanded(FindNodeByID(&Tree(), WorkProjects)));
    EXPECT_FALSE(Tree().isExpanded(Model().FavoriteNodeOf(Work.Inbox()).parent()));
    // Inside the section the parent folders stay open.
    EXPECT_TRUE(Tree().isExpanded(Model().FavoriteNodeOf(WorkAlpha).parent()));
}

// ---- Pictures, sorting and rows ----

TEST_F(FolderTreeTest, pictureSlotsFollowTheFolderRolesAndTheirParents) {
    // Three folders for the question whether a picture is inherited: one below the Inbox takes
    // over its slot, while those at both levels below Deleted Items keep the ordinary one.
    const qint64 underInbox = AddFolder(*Work.Account, QStringLiteral("Receipts"), Work.Inbox());
    // This folder also makes Work's Deleted Items non-empty, so it shows slot 3, whereas the empty
    // one in Home shows slot 6.
    const qint64 underDeleted = AddFolder(*Work.Account, QStringLiteral("Old"), Work.Roles.value(mftDeletedItems));
    const qint64 underOld = AddFolder(*Work.Account, QStringLiteral("Older"), underDeleted);
    OpenForm();
    const auto slot = [&](const QModelIndex& node) { return FolderNodeImage(Model(), node, false).Slot; };
    const auto folder = [&](qint64 id) { return FindNodeByID(&Tree(), id); };
    struct Case {
        const char* Name;
        QModelIndex Node;
        int Slot;
    };
    // The indexes are taken from the tree as it stands, so the loop over the cases has to finish
    // before the Reload further down.
    const Case cases[] = {
        {"all inboxes", Model().AccountNode(2), 11},
        {"IMAP account", Model().AccountNode(Work.ID), 8},
        {"POP3 account", Model().AccountNode(Pop.ID), 7},
        {"Inbox", folder(Work.Inbox()), 0},
        {"Outbox", folder(Work.Roles.value(mftOutbox)), 1},
        {"Sent Items", folder(Work.Roles.value(mftSentItems)), 2},
        {"Deleted Items with a folder", folder(Work.Roles.value(mftDeletedItems)), 3},
        {"empty Deleted Items", folder(Home.Roles.value(mftDeletedItems)), 6},
        {"Drafts", folder(Work.Roles.value(mftDrafts)), 4},
        {"Spam", folder(Work.Roles.value(mftSpam)), 10},
        {"Archive", folder(Work.Roles.value(mftArchive)), 12},
        {"ordinary", folder(WorkProjects), 5},
        {"below an ordinary folder", folder(WorkAlpha), 5},
        {"below the Inbox", folder(underInbox), 0},
        {"below Deleted Items", folder(underDeleted), 5},
        {"below a folder below Deleted Items", folder(underOld), 5},
        {"favourite Inbox", Model().FavoriteNodeOf(Work.Inbox()), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(slot(c.Node), c.Slot) << c.Name;
    // Headings get no picture, and with true as the last argument even the Inbox gets none.
    EXPECT_TRUE(FolderNodeImage(Model(), Model().FavoritesHeading(), false).None());
    EXPECT_TRUE(FolderNodeImage(Model(), Model().FavoriteNodeOf(Work.Inbox()).parent(), false).None());
    EXPECT_TRUE(FolderNodeImage(Model(), folder(Work.Inbox()), true).None());
    // A custom icon of the folder wins.
    TMailFolder* projects = Work.Account->FindFolder(WorkProjects);
    projects->SetIconIndex(42);
    projects->Store(false);
    // The icon is stored first and then read by the rebuild. NoteIcon and Slot exclude each other:
    // with the custom icon set, Slot is -1.
    Reload();
    const TFolderNodeImage custom = FolderNodeImage(Model(), FindNodeByID(&Tree(), WorkProjects), false);
    EXPECT_EQ(custom.NoteIcon, 42);
    EXPECT_EQ(custom.Slot, -1);
    // The folder-pane switch hides them all.
    Form->HideFolderIconsExecute();
    EXPECT_TRUE(Settings::Mail::HideFolderIcons);
    EXPECT_TRUE(Form->HideFolderIcons->isChecked());
}

TEST_F(FolderTreeTest, rowHeightsGrowAtTheRootTheHeadingAndTheLastTopFavourite) {
    OpenForm();
    TMailFoldersDelegate& painter = Tree().Delegate();
    // Row heights are checked as differences from this value, so the test does not depend on the
    // font.
    const int h = painter.DefaultHeight();
    const auto height = [&](const QModelIndex& node) { return painter.sizeHint(QStyleOptionViewItem(), node).height(); };
    // All inboxes and the favourites heading get 5 extra pixels, an account root 2, and a folder
    // inside a branch none.
    EXPECT_EQ(height(Model().AccountNode(2)), h + 5);
    EXPECT_EQ(height(Model().FavoritesHeading()), h + 5);
    EXPECT_EQ(height(Model().AccountNode(Work.ID)), h + 2);
    EXPECT_EQ(height(FindNodeByID(&Tree(), WorkProjects)), h);
    const QModelIndex last = Model().LastFavoriteBeforeAccounts();
    ASSERT_TRUE(last.isValid());
    // Home's Inbox is the last favourite; its larger height makes the gap between the section and
    // the accounts.
    EXPECT_EQ(MailFolderNodeInfo(last).Folder->idItem(), Home.Inbox());
    EXPECT_EQ(height(last), h + ScaleByDPI(8));
    // Ordinary rows draw their content at the bottom.
    const QRect row(0, 100, 200, h + 2);
    // The row is 2 pixels higher than its content, so the content starts at 100 + 2 = 102 and
    // keeps the full height h.
    EXPECT_EQ(painter.ContentRect(Model().AccountNode(Work.ID), row), QRect(0, 102, 200, h));
    Form->FavBottomMIClick();
    // At the bottom the gap belongs above the section, so the heading grows by a further scaled 4
    // pixels. No favourite stands before the accounts any longer, hence the invalid index.
    EXPECT_EQ(height(Model().FavoritesHeading()), h + 5 + ScaleByDPI(4));
    EXPECT_FALSE(Model().LastFavoriteBeforeAccounts().isValid());
}

TEST_F(FolderTreeTest, sortMenuListsRealAccountsAndComparesFoldersByRoleThenName) {
    OpenForm();
    // The submenu is filled by its popup handler. The all-inboxes entry must not appear in it,
    // since it has no folders of its own to sort.
    Form->SortFoldersSMIPopup();
    QStringList items;
    for (QAction* a : Form->SortFoldersSMI->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Work", "Home", "Pop"}));
    const QModelIndex inbox = FindNodeByID(&Tree(), Work.Inbox());
    const QModelIndex spam = FindNodeByID(&Tree(), Work.Roles.value(mftSpam));
    const QModelIndex projects = FindNodeByID(&Tree(), WorkProjects);
    const QModelIndex alpha = FindNodeByID(&Tree(), WorkAlpha);
    // A negative result puts the first node ahead. Inbox comes before Spam, and both role folders
    // come before the user's folders.
    EXPECT_LT(Form->FoldersVTCompareNodes(inbox, spam), 0);
    EXPECT_LT(Form->FoldersVTCompareNodes(spam, projects), 0);
    // Projects sorts ahead of Alpha although the alphabet would reverse them, so names alone do
    // not decide between these two.
    EXPECT_LT(Form->FoldersVTCompareNodes(projects, alpha), 0);
    EXPECT_GT(Form->FoldersVTCompareNodes(alpha, inbox), 0);
}

TEST_F(FolderTreeTest, dragNearAnEdgeScrollsThatWay) {
    OpenForm();
    // The low height is meant to make the tree longer than its view; without a scroll range the
    // timer would have nothing to move.
    Form->resize(1200, 200);
    TMailFoldersTree& tree = Tree();
    // The window's layout and the tree's rows settle a moment after the
    // resize: only a list longer than its view can scroll.
    QElapsedTimer settle;
    settle.start();
    while (tree.verticalScrollBar()->maximum() <= 0 && settle.elapsed() < vexatest::HangBoundMs) QTest::qWait(5);
    QApplication::processEvents();
    ASSERT_GT(tree.verticalScrollBar()->maximum(), 0) << "the tree is not longer than its view";
    const int h = tree.viewport()->height();
    // Two pixels above the lower edge lies inside the zone that scrolls down. Direction 2 stands
    // for down and 1 for up.
    tree.AutoScrollAt(QPoint(10, h - 2));
    EXPECT_TRUE(tree.ScrollTimer()->isActive());
    EXPECT_EQ(tree.ScrollDirection(), 2);
    // The starting value is taken before events run, so the first tick of the timer already counts
    // as movement.
    const int before = tree.verticalScrollBar()->value();
    // The scroll timer moves the list on its next ticks. The window's
    // layout may still grow the view meanwhile on a busy machine: the drag
    // stays at the view's lower edge, as the pointer of a user would.
    QElapsedTimer clock;
    clock.start();
    // The bound ends the loop if the list does not move; the expectation after it then reports the
    // failure.
    while (tree.verticalScrollBar()->value() <= before && clock.elapsed() < vexatest::HangBoundMs) {
        QTest::qWait(5);
        tree.AutoScrollAt(QPoint(10, tree.viewport()->height() - 2));
    }
    EXPECT_GT(tree.verticalScrollBar()->value(), before);
    tree.AutoScrollAt(QPoint(10, 1));
    EXPECT_EQ(tree.ScrollDirection(), 1);
    // The middle of the view is outside both edge zones, so the timer must stop and the list come
    // to rest.
    tree.AutoScrollAt(QPoint(10, tree.viewport()->height() / 2));
    EXPECT_FALSE(tree.ScrollTimer()->isActive());
}

// Checks the mailbox itself without opening a window. The other tests take its roles, dates and
// counts for granted, so a fault in the fixture shows here first.
TEST_F(MailWindowTest, mailboxHoldsEveryRoleAndDateGroupWithStoredCounts) {
    for (const auto* account : {&Work, &Home}) {
        for (int role : {int(mftInbox), int(mftOutbox), int(mftSentItems), int(mftDeletedItems), int(mftDrafts),
                         int(mftSpam), int(mftArchive)})
            EXPECT_NE(account->Roles.value(role), 0) << role;
        // Real accounts have ids from 100 on, which keeps them apart from the all-inboxes id 2
        // used in the tree tests.
        EXPECT_GE(account->ID, 100);
    }
    EXPECT_EQ(Pop.Account->GetInProtocol(), 0);
    EXPECT_GE(Messages.size(), 190u);
    std::set<double> days;
    // The time of day is cut off, so two messages of one day count once and can be compared with
    // the day offsets.
    for (const auto& m : MessagesOf(Work.Inbox())) days.insert(m.Date.DatePart().Value());
    for (int offset : DayOffsets()) EXPECT_TRUE(days.count(DaysAgo(offset).DatePart().Value())) << offset;
    // The accounts are loaded afresh from the database, so the counts compared are stored ones and
    // not those of the fixture's objects.
    TMailAccountList list(*Program);
    list.LoadAll();
    list.LoadFolders();
    TMailAccount* work = list.FindAccount(Work.ID);
    ASSERT_NE(work, nullptr);
    // The counts are brought up to date before they are read, then compared with the fixture's own
    // record of the messages it added.
    work->UpdateUnreadCount(0);
    TMailFolder* inbox = work->FindFolder(Work.Inbox());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->TotalCount(), int(MessagesOf(Work.Inbox()).size()));
    EXPECT_EQ(inbox->UnreadCount(), UnreadOf(Work.Inbox()));
}

} // namespace
