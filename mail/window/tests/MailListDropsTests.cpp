// Files dragged onto the message list: only ".eml" files are taken, each
// becomes a new message of the selected folder; empty ones are passed over.
#include "mail/window/MailFrm.h"
#include "mail/window/MailImportEML.h"
#include "mail/window/tests/MailWindowFixture.h"

#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/window/MessageListModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowBaseTest;

// One name with another ending refuses the whole list, so a.eml together with b.txt gives false.
// The case of the extension does not matter, the last ending decides (a.eml.txt is refused), and
// an empty list is refused as well.
TEST(MailListDrops, onlyEmlFilesAreTaken) {
    struct Case {
        QStringList Files;
        bool Accepted;
    };
    const Case cases[] = {
        {{QStringLiteral("/t/a.eml"), QStringLiteral("/t/B.EML")}, true},
        {{QStringLiteral("/t/a.eml"), QStringLiteral("/t/b.txt")}, false},
        {{QStringLiteral("/t/a.eml.txt")}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TMailForm::AcceptsDroppedFiles(c.Files), c.Accepted) << c.Files.join(u',').toStdString();
}

class MailListDropsTest : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function and control comes back here.
        // Without this return AddAccount would run on a mailbox that was not made.
        if (HasFatalFailure()) return;
        Account = AddAccount(QStringLiteral("Drops"), 1, false);
        ASSERT_NE(Account, nullptr);
        Inbox = Account->GetSpecialFolders(mftInbox);
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        // The window goes first, while the mailbox it shows still exists.
        CloseForm();
        MailWindowBaseTest::TearDown();
    }
    // The file is closed when f leaves its scope, so the bytes are written out before the caller
    // uses the path. Empty Content still makes a file, of length zero.
    QString Write(const QString& Name, const QByteArray& Content) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return path;
    }
    static QByteArray Eml(const char* Subject) {
        return QByteArray("From: a@example.org\r\nTo: b@example.org\r\nSubject: ") + Subject +
               "\r\nContent-Type: text/plain\r\n\r\nBody\r\n";
    }
    // Counts the stored messages, not the rows of the list, so it also shows a message that was
    // saved but not displayed.
    int CountIn(qint64 Folder) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }
    // A drag of Files over the list and, when Drop, its drop; whether it was accepted.
    bool Drag(TMailForm& F, const QStringList& Files, bool Drop) {
        // The events hold only a pointer to this object. It may live on the stack because
        // sendEvent returns after the widget has handled the event.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : Files) urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QWidget* vp = F.MessagesVT->viewport();
        const QPointF at(vp->width() / 2, vp->height() / 2);
        // Moves and the drop reach the widget that took the enter.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        bool accepted = enter.isAccepted();
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        accepted = accepted && move.isAccepted();
        // The drop is sent even when the enter or the move was refused, so a caller can check that
        // nothing is imported from a refused set. The result speaks of the enter and the move, not
        // of the drop.
        if (Drop) {
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &drop);
        }
        return accepted;
    }
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    QTemporaryDir Dir;
};

TEST_F(MailListDropsTest, aMixedDropIsRefusedTwoEmlFilesBecomeTwoMessages) {
    TMailForm& f = OpenForm();
    f.LoadFolderTree(false, Inbox);
    // Selecting the folder loads its list through a timer. The loop below lets that finish, for
    // three seconds at most; if it runs out, the assertion after it tells whether the folder was
    // reached.
    QElapsedTimer clock;
    clock.start();
    while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < 3000) QApplication::processEvents();
    ASSERT_EQ(f.GetSelectedFolderID(), Inbox);
    const QString one = Write(QStringLiteral("one.eml"), Eml("Dropped one"));
    const QString two = Write(QStringLiteral("Two.EML"), Eml("Dropped two"));
    const QString text = Write(QStringLiteral("note.txt"), "just text");
    EXPECT_FALSE(Drag(f, {one, text}, true));
    EXPECT_EQ(CountIn(Inbox), 0);
    // The spies start after the refused drop, so they count the accepted one alone: two files give
    // two rowsInserted signals and no reset.
    QSignalSpy resets(f.FListModel, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(f.FListModel, &QAbstractItemModel::rowsInserted);
    EXPECT_TRUE(Drag(f, {one, two}, true));
    EXPECT_EQ(CountIn(Inbox), 2);
    EXPECT_EQ(f.GetMessageRowCount(), 2);
    EXPECT_EQ(resets.count(), 0) << "the dropped messages come in as rows";
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idFolder=:P0 and Status=0"), Inbox), 2);
}

TEST_F(MailListDropsTest, theImportPassesOverEmptyFilesAndFallsBackToTheFirstInbox) {
    const QString good = Write(QStringLiteral("good.eml"), Eml("Kept"));
    const QString empty = Write(QStringLiteral("empty.eml"), QByteArray());
    // The path is built but no file is written there. Of the three paths one has content, so the
    // import answers 1, and with folder 0 the message lands in the account's inbox.
    const QString missing = Dir.filePath(QStringLiteral("missing.eml"));
    EXPECT_EQ(ImportEMLFiles({good, empty, missing}, 0), 1);
    EXPECT_EQ(CountIn(Inbox), 1);
}

} // namespace
